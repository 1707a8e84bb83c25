// Texts of the tool windows: SCL validator, XML inspector, help and updates: Ukrainian display text for every key, English only where it
// differs from the key.
#include "../translation_tables.hpp"

namespace kvx::translations {

const TranslationMap& ua_tools() {
    static const TranslationMap table = {
        // Help and protocol documents
        {"Document is not installed", "Документ не встановлено"},
        {"Cannot open document", "Не вдалося відкрити документ"},
    };
    return table;
}

const TranslationMap& en_tools() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
