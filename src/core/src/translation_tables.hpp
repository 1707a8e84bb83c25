#pragma once
// The four tables behind the translation lookup, one definition file each
// under translations/.
#include "kvx/core/translation_tables.hpp"

namespace kvx::translations {
const TranslationMap& ua_translate_menu();
const TranslationMap& en_translate_menu();
const TranslationMap& ua_var_xml();
const TranslationMap& en_var_xml();
}  // namespace kvx::translations
