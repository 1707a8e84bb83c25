// Texts of the IEC 104 settings and signal table pages and the admin dialogs: Ukrainian display text for every key, English only where it
// differs from the key.
#include "../translation_tables.hpp"

namespace kvx::translations {

const TranslationMap& ua_iec104_views() {
    static const TranslationMap table = {
        // The step a sort by a table heading makes ("Undo" + step).
        {"sort signals", "сортування сигналів"},
        // Excel export of the signal list.
        {"The configuration has no signals to export", "Конфігурація не має сигналів для експорту"},
        {"Signal", "Сигнал"},
        {"characters, more than an Excel cell holds", "символів, більше, ніж вміщує комірка Excel"},
    };
    return table;
}

const TranslationMap& en_iec104_views() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
