// Texts of the report and GOOSE control pages: Ukrainian display text for every key, English only where it
// differs from the key. The labels these pages share with the shell (settings, options, trigger options)
// and with the access points page (MAC Address, VLAN, times) are written there.
#include "../translation_tables.hpp"

namespace kvx::translations {

const TranslationMap& ua_control_views() {
    static const TranslationMap table = {
        // Report controls.
        {"Report limit reached", "Досягнуто ліміту Report Control"},
        {"ReportControl limit reached. Maximum allowed ReportControls:",
         "Досягнуто ліміту ReportControl. Максимально дозволено ReportControl:"},
        {"Delete ReportControl", "Видалити ReportControl"},
        // GOOSE controls.
        {"GOOSE control name", "Назва GOOSE Control"},
        {"Add GOOSE control", "Додати GOOSE Control"},
        {"Delete GOOSE control", "Видалити GOOSE Control"},
        {"GOOSE ID", "GOOSE ID"},
        {"GOOSE Address", "Адреса GOOSE"},
        {"APPID", "APPID"},
        {"Create Communication/GSE", "Створити Communication/GSE"},
        {"Communication/GSE address is missing for this GSEControl.",
         "Для цього GSEControl відсутня адреса Communication/GSE."},
        {"Press the button to create default GOOSE network settings.",
         "Натисніть кнопку, щоб створити мережеві налаштування GOOSE за замовчуванням."},
        {"GOOSE limit reached", "Досягнуто ліміту GOOSE"},
        {"GOOSE limit reached. Maximum allowed GSEControl:", "Досягнуто ліміту GOOSE. Максимально дозволено GSEControl:"},
        {"Delete GSEControl", "Видалити GSEControl"},
        {"GOOSE with the same MAC Address and APPID", "GOOSE з однаковими MAC Address та APPID"},
        {"GOOSE with the same GoID", "GOOSE з однаковим GoID"},
    };
    return table;
}

const TranslationMap& en_control_views() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
