// TRANSLATE_MENU of each language, gathered from one table per area of the
// program so each area keeps its texts beside the others of its kind.
#include "../translation_tables.hpp"

namespace kvx {

std::vector<const TranslationMap*> translate_menu_parts(std::string_view language) {
    using namespace translations;
    if (language == "EN")
        return {&en_shell_texts(), &en_device_texts(), &en_iec61850_views(), &en_control_views(),
                &en_external_views(), &en_iec104_views(), &en_tools()};
    return {&ua_shell_texts(), &ua_device_texts(), &ua_iec61850_views(), &ua_control_views(),
            &ua_external_views(), &ua_iec104_views(), &ua_tools()};
}

namespace translations {
namespace {
TranslationMap gathered(std::string_view language) {
    TranslationMap table;
    for (const TranslationMap* part : translate_menu_parts(language)) table.insert(part->begin(), part->end());
    return table;
}
}  // namespace

const TranslationMap& ua_translate_menu() {
    static const TranslationMap table = gathered("UA");
    return table;
}

const TranslationMap& en_translate_menu() {
    static const TranslationMap table = gathered("EN");
    return table;
}

}  // namespace translations
}  // namespace kvx
