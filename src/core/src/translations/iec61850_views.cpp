// Texts of the IEC 61850 device info, access points and datasets pages: Ukrainian display text for every key, English only where it
// differs from the key. Network and IEC 61850 terms (MAC, VLAN, OSI selectors, FCDA) keep their standard names.
#include "../translation_tables.hpp"

namespace kvx::translations {

const TranslationMap& ua_iec61850_views() {
    static const TranslationMap table = {
        // Access point and GSE forms.
        {"Access Point", "Точка доступу"},
        {"IP Address", "IP адреса"},
        {"Subnet Mask", "Маска підмережі"},
        {"Gateway Address", "Адреса шлюзу"},
        {"MAC Address", "MAC адреса"},
        {"OSI AP Title", "OSI AP Title"},
        {"OSI AE Qualifier", "OSI AE Qualifier"},
        {"OSI PSEL", "OSI PSEL"},
        {"OSI SSEL", "OSI SSEL"},
        {"OSI TSEL", "OSI TSEL"},
        {"App ID", "App ID"},
        {"VLAN Priority", "Пріоритет VLAN"},
        {"VLAN ID", "VLAN ID"},
        {"Min time (ms)", "Мін. час (мс)"},
        {"Max time (ms)", "Макс. час (мс)"},
        {"change address", "зміну адреси"},
        // Datasets page.
        {"Dataset name", "Назва DataSet"},
        {"Included Functional Constraints", "Функціональні обмеження (FC)"},
        {"Status information", "Інформація про стан"},
        {"Measurands", "Вимірювання"},
        {"Controls", "Керування"},
        {"Setpoints", "Уставки"},
        {"Setting groups", "Групи уставок"},
        {"Setting group editable", "Редаговані групи уставок"},
        {"Configuration", "Конфігурація"},
        {"Extended definition", "Розширене визначення"},
        {"Substitution", "Заміщення"},
        {"Blocking", "Блокування"},
        {"Originator", "Ініціатор"},
        {"DataSet attribute limit reached", "Досягнуто ліміту атрибутів DataSet"},
        {"DataSet limit reached", "Досягнуто ліміту DataSet"},
        {"DataSet is protected", "DataSet захищений"},
        {"DataSet 'MMSDIRECT' is system DataSet and cannot be deleted.",
         "DataSet 'MMSDIRECT' є системним і не може бути видалений."},
        {"DataSet is used", "DataSet використовується"},
        {"Remove references before deleting.", "Видаліть посилання перед видаленням."},
        // Device info page.
        {"Import IID", "Імпорт IID"},
    };
    return table;
}

const TranslationMap& en_iec61850_views() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
