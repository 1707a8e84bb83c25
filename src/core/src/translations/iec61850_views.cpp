// Texts of the IEC 61850 device info, access points and datasets pages: Ukrainian display text for every key, English only where it
// differs from the key.
#include "../translation_tables.hpp"

namespace kvx::translations {

const TranslationMap& ua_iec61850_views() {
    static const TranslationMap table = {
    };
    return table;
}

const TranslationMap& en_iec61850_views() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
