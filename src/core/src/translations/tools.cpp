// Texts of the tool windows: SCL validator, XML inspector, help and updates: Ukrainian display text for every key, English only where it
// differs from the key.
#include "../translation_tables.hpp"

namespace kvx::translations {

const TranslationMap& ua_tools() {
    static const TranslationMap table = {
        // Help and protocol documents
        {"Document is not installed", "Документ не встановлено"},
        {"Cannot open document", "Не вдалося відкрити документ"},
        // SCL validator and XML inspector
        {"Extension", "Розширення"},
        {"Directory", "Папка"},
        {"Browse", "Огляд"},
        {"Choose directory", "Виберіть папку"},
        {"Save results", "Зберегти результати"},
        {"Information", "Інформація"},
        {"Nothing to save", "Немає даних для збереження"},
        {"Text files", "Текстові файли"},
        {"Could not save the file", "Не вдалося зберегти файл"},
        {"Results saved to the file", "Результати збережено у файл"},
        {"Choose schema folder", "Вибрати папку зі схемами"},
        {"IEC 61850-6 schemas", "Схеми IEC 61850-6"},
        {"The IEC 61850-6 schemas are not installed", "Схеми IEC 61850-6 не встановлено"},
        {"Put the schema sets of IEC 61850-6 into its folders XSDEd1 and XSDEd2 (SCL.xsd with the files it "
         "includes), or choose a folder that holds them with the button on the right.",
         "Покладіть набори схем IEC 61850-6 у її папки XSDEd1 і XSDEd2 (SCL.xsd разом із файлами, які він "
         "підключає) або виберіть папку з ними кнопкою праворуч."},
        {"Choose the folder with XSDEd1 and XSDEd2", "Виберіть папку з XSDEd1 і XSDEd2"},
        {"This folder holds no XSDEd1/SCL.xsd and XSDEd2/SCL.xsd", "У цій папці немає XSDEd1/SCL.xsd і XSDEd2/SCL.xsd"},
    };
    return table;
}

const TranslationMap& en_tools() {
    static const TranslationMap table = {
    };
    return table;
}

}  // namespace kvx::translations
