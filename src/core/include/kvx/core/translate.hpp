#pragma once
// User-visible texts: the English text is the key; the lookup returns the text in
// the current language, or the key itself when the tables have no entry. There
// are no plural forms or placeholders: callers translate the fixed pieces and
// join them with values themselves.
#include <string>
#include <string_view>

namespace kvx {

/// Language codes as stored in the settings: "UA" (Ukrainian, the default at
/// program load) and "EN" (English). Any other code changes nothing.
void set_language(std::string_view code);
std::string current_language();

/// The one lookup for user-visible texts: the current language's TRANSLATE_MENU,
/// then its VAR_XML, else the key unchanged. Keys match exactly. Safe to call
/// from worker threads.
std::string current_translate(std::string_view key);
inline std::string tr(std::string_view key) { return current_translate(key); }

}  // namespace kvx
