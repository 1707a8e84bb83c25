// Texts of the device operations and the check window: Ukrainian display text for every key, English only where it
// differs from the key.
#include "../translation_tables.hpp"

namespace kvx::translations {

const TranslationMap& ua_device_texts() {
    static const TranslationMap table = {
    };
    return table;
}

const TranslationMap& en_device_texts() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
