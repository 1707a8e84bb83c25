// Texts of the external references page and the IED manager: Ukrainian display text for every key, English only where it
// differs from the key.
#include "../translation_tables.hpp"

namespace kvx::translations {

// Fifth of the seven parts gathered into the Ukrainian menu table, so a key that the shell,
// device, IEC 61850 or control texts also hold keeps their text, and the one here is not shown.
const TranslationMap& ua_external_views() {
    // Keys are matched whole, with case and punctuation: "Select internal signal first." is found
    // only with its final full stop, so a key changed here must change at its callers too. The
    // lookup does not fill {ip} and {name}; they come back as written, so a translation has to
    // keep them letter for letter. An entry equal to its key, such as "IED", still matters: it
    // ends the search in the menu table, before the XML variable table is asked.
    static const TranslationMap table = {
        {"Local Device", "Локальний пристрій"},
        {"External IED", "Зовнішній IED"},
        {"Selected Internal Address", "Вибрана внутрішня адреса"},
        {"Selected External Address", "Вибрана зовнішня адреса"},
        {"Add selected reference to local device", "Додати вибране посилання до локального пристрою"},
        {"Filter", "Фільтр"},
        {"IED, GOOSE control, dataset or signal", "IED, блок GOOSE, набір даних або сигнал"},
        {"Manage External IEDs", "Керування зовнішніми IED"},
        {"Selected Device External Reference List", "Список зовнішніх посилань вибраного пристрою"},
        {"Internal Address", "Внутрішня адреса"},
        {"External Address", "Зовнішня адреса"},
        {"Remove", "Видалити"},
        {"Signal not selected", "Сигнал не вибрано"},
        {"Select internal signal first.", "Спочатку виберіть внутрішній сигнал."},
        {"Select external signal first.", "Спочатку виберіть зовнішній сигнал."},
        {"Invalid signal", "Неприпустимий сигнал"},
        {"Select internal DA/BDA signal.", "Виберіть внутрішній сигнал DA/BDA."},
        {"Select external DA/BDA signal.", "Виберіть зовнішній сигнал DA/BDA."},
        {"Signal already used", "Сигнал уже використано"},
        {"Selected internal signal is already used in another external reference.", "Вибраний внутрішній сигнал уже використано в іншому зовнішньому посиланні."},
        {"Selected external signal is already used in another external reference.", "Вибраний зовнішній сигнал уже використано в іншому зовнішньому посиланні."},
        {"Delete External Reference", "Видалення зовнішнього посилання"},
        {"Delete selected external reference?", "Видалити вибране зовнішнє посилання?"},
        {"External IEDs", "Зовнішні IED"},
        {"Load external IED from device", "Завантажити зовнішній IED з приладу"},
        {"Load from device", "Завантажити з приладу"},
        {"Add from file", "Додати з файлу"},
        {"Connecting to external IED {ip} via MMS...", "Підключення до зовнішнього IED {ip} через MMS..."},
        {"Loading external IED configuration...", "Завантаження конфігурації зовнішнього IED..."},
        {"Connection failed", "Помилка підключення"},
        {"Import failed", "Імпорт не виконано"},
        {"External IED was not imported.", "Зовнішній IED не імпортовано."},
        {"External IED was not imported. It may already exist or device model is empty.", "Зовнішній IED не імпортовано. Можливо, він уже існує або модель приладу порожня."},
        {"External IED was not imported. GOOSE messages were not found or file is invalid.", "Зовнішній IED не імпортовано. Повідомлення GOOSE не знайдено або файл некоректний."},
        {"External IED imported from", "Зовнішній IED імпортовано з"},
        {"Select external CID/ICD file", "Виберіть файл CID/ICD зовнішнього IED"},
        {"IEC61850 files", "Файли IEC61850"},
        {"Delete external IED", "Видалення зовнішнього IED"},
        {"Delete external IED '{name}' and related ExtRef/AccessPoint data?",
         "Видалити зовнішній IED '{name}' та пов'язані з ним дані ExtRef/AccessPoint?"},
        {"Choose external IEDs", "Вибір зовнішніх IED"},
        {"IEDs of the file that publish GOOSE", "IED файлу, що публікують GOOSE"},
        {"IED", "IED"},
        {"Manufacturer", "Виробник"},
        {"Type", "Тип"},
        {"GOOSE controls", "Блоки GOOSE"},
        {"Import", "Імпортувати"},
    };
    // The table is built on the first call and lives until the program ends, so the reference
    // stays valid. The gathered menu table copies these entries once.
    return table;
}

// Holds only English texts that differ from their keys, none at present. An entry added here would
// replace the key on screen in English alone; the Ukrainian table needs its own entry under the
// same key.
const TranslationMap& en_external_views() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
