// Texts of the device operations and the check window: Ukrainian display text for every key, English only where it
// differs from the key.
#include "../translation_tables.hpp"

namespace kvx::translations {

// The menu table of the language is gathered from this table and the other areas, and the
// gathering insert keeps the first text of a key. This part comes second, so a key also present in
// the shell texts shows the shell's text, while one repeated in a later part shows the text from
// here.
const TranslationMap& ua_device_texts() {
    static const TranslationMap table = {
        {"Backup failed", "Не вдалося зберегти резервну копію"},
        {"is not available", "недоступний"},
        {"Device file system was formatted", "Файлову систему приладу відформатовано"},
        {"The device reports a damaged file system (0xff). Format it now? Every file on the device will be erased; "
         "restore a configuration afterwards with <<Check>>.",
         "Прилад повідомляє про пошкоджену файлову систему (0xff). Відформатувати її зараз? Усі файли приладу буде "
         "стерто; після цього відновіть конфігурацію кнопкою <<Перевірка>>."},
        {"Old IEC 61850 configuration", "Стара конфігурація IEC 61850"},
        {"Device ports", "Порти приладу"},
        {"Device backups", "Резервні копії приладу"},
        {"Open backups folder", "Відкрити теку копій"},
        {"Cannot open folder", "Не вдалося відкрити теку"},
        {"cancelling", "скасування"},
        {"cancelled", "скасовано"},
        {"Save forbidden", "Збереження заборонено"},
        {"Saving is forbidden while local IED name is TEMPLATE.",
         "Збереження заборонено, доки локальний IED має ім'я TEMPLATE."},
    };
    return table;
}

// Empty because each key already is its English text: "Backup failed" is found in no menu part
// and, unless the XML variable table has it, comes back as itself.
const TranslationMap& en_device_texts() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
