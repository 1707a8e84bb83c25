#pragma once
// User-visible texts: the English text is the key; the lookup returns the text in
// the current language, or the key itself when the table has no entry.
#include <string>
#include <string_view>

namespace kvx {

/// Language codes as stored in the settings: "UA" (Ukrainian) and "EN" (English).
void set_language(std::string_view code);
std::string current_language();

/// The one lookup for user-visible texts.
std::string current_translate(std::string_view key);
inline std::string tr(std::string_view key) { return current_translate(key); }

}  // namespace kvx
