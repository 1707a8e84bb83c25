// Texts of the report and GOOSE control pages: Ukrainian display text for every key, English only where it
// differs from the key.
#include "../translation_tables.hpp"

namespace kvx::translations {

const TranslationMap& ua_control_views() {
    static const TranslationMap table = {
    };
    return table;
}

const TranslationMap& en_control_views() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
