// Texts of the IEC 104 settings and signal table pages and the admin dialogs: Ukrainian display text for every key, English only where it
// differs from the key.
#include "../translation_tables.hpp"

namespace kvx::translations {

const TranslationMap& ua_iec104_views() {
    static const TranslationMap table = {
    };
    return table;
}

const TranslationMap& en_iec104_views() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
