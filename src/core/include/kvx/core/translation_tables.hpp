#pragma once
// The translation tables of the two interface languages. Each language has two
// maps from key to display text:
//  - TRANSLATE_MENU: menus, toolbar, dialogs, log and status messages, section labels;
//  - VAR_XML: element and attribute names of the ".104" file as view labels.
// No key stands in both maps of one language. Display texts may hold line
// breaks (two-line labels of the section menu) and trailing blanks.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvx {

using TranslationMap = std::unordered_map<std::string, std::string>;

/// TRANSLATE_MENU of "UA" or "EN"; any other code gives the Ukrainian table.
const TranslationMap& translate_menu_table(std::string_view language);
/// The area tables TRANSLATE_MENU of "UA" or "EN" is gathered from, the shell's
/// (menus, toolbar, shell dialogs and messages) first. No key stands in two.
std::vector<const TranslationMap*> translate_menu_parts(std::string_view language);
/// VAR_XML of "UA" or "EN"; any other code gives the Ukrainian table.
const TranslationMap& var_xml_table(std::string_view language);

}  // namespace kvx
