#include "kvx/core/translate.hpp"

#include "translation_tables.hpp"

namespace kvx {
namespace {
std::string& language() {
    static std::string lang = "UA";
    return lang;
}
}  // namespace

void set_language(std::string_view code) { language() = (code == "EN") ? "EN" : "UA"; }

std::string current_language() { return language(); }

std::string current_translate(std::string_view key) {
    const auto& table = translation_table(language());
    auto it = table.find(std::string(key));
    return it == table.end() ? std::string(key) : it->second;
}

}  // namespace kvx
