// Texts of the external references page and the IED manager: Ukrainian display text for every key, English only where it
// differs from the key.
#include "../translation_tables.hpp"

namespace kvx::translations {

const TranslationMap& ua_external_views() {
    static const TranslationMap table = {
    };
    return table;
}

const TranslationMap& en_external_views() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
