/*
 * Turns a text key into display text in the current language. A lookup tries the menu table, then
 * the XML variable table, and answers the key itself when neither has it. The language is one
 * shared flag that set_language changes, so a switch affects only later lookups.
 */
#include "kvx/core/translate.hpp"

#include <atomic>

#include "translation_tables.hpp"

namespace kvx {
namespace {
// Written on the GUI thread, read by workers that compose log lines.
std::atomic<bool> g_english{false};

bool find_in(const TranslationMap& table, const std::string& key, std::string& out) {
    auto it = table.find(key);
    if (it == table.end()) return false;
    out = it->second;
    return true;
}
}  // namespace

const TranslationMap& translate_menu_table(std::string_view language) {
    return language == "EN" ? translations::en_translate_menu() : translations::ua_translate_menu();
}

const TranslationMap& var_xml_table(std::string_view language) {
    return language == "EN" ? translations::en_var_xml() : translations::ua_var_xml();
}

void set_language(std::string_view code) {
    // Codes match exactly: "en" or an unknown code leaves the language as it was.
    if (code == "EN") g_english = true;
    else if (code == "UA") g_english = false;
}

std::string current_language() { return g_english ? "EN" : "UA"; }

std::string current_translate(std::string_view key) {
    // Read once, so both tables are of one language even if another thread switches it meanwhile.
    const std::string lang = current_language();
    const std::string k(key);
    std::string text;
    if (find_in(translate_menu_table(lang), k, text) || find_in(var_xml_table(lang), k, text))
        return text;
    return k;
}

}  // namespace kvx
