#pragma once
// The program's language for every text on screen: our own texts through the
// translation lookup, and Qt's own (file dialogs, standard buttons and menus)
// through Qt's translations for that language.
#include <string>

namespace kvx::gui {

/// "UA" or "EN" as kvx::set_language takes it; Qt's Ukrainian translations are
/// installed in "UA" and removed in "EN". Any other code changes nothing.
void apply_language(const std::string& lang);

}  // namespace kvx::gui
