#pragma once
// The tables behind the translation lookup, one definition file each under
// translations/. TRANSLATE_MENU is gathered from one table per area.
#include "kvx/core/translation_tables.hpp"

namespace kvx::translations {
const TranslationMap& ua_translate_menu();
const TranslationMap& en_translate_menu();
const TranslationMap& ua_var_xml();
const TranslationMap& en_var_xml();

const TranslationMap& ua_shell_texts();
const TranslationMap& en_shell_texts();
const TranslationMap& ua_device_texts();
const TranslationMap& en_device_texts();
const TranslationMap& ua_iec61850_views();
const TranslationMap& en_iec61850_views();
const TranslationMap& ua_control_views();
const TranslationMap& en_control_views();
const TranslationMap& ua_external_views();
const TranslationMap& en_external_views();
const TranslationMap& ua_iec104_views();
const TranslationMap& en_iec104_views();
const TranslationMap& ua_tools();
const TranslationMap& en_tools();
}  // namespace kvx::translations
