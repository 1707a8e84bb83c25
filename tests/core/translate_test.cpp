#include <gtest/gtest.h>

#include "kvx/core/translate.hpp"
#include "kvx/core/translation_tables.hpp"

namespace {
// Restores Ukrainian, the language at program load, after each test.
class Translate : public ::testing::Test {
protected:
    void SetUp() override { kvx::set_language("UA"); }
    void TearDown() override { kvx::set_language("UA"); }
};
}  // namespace

TEST_F(Translate, LooksUpMenuThenVarXmlThenFallsBackToTheKey) {
    struct Case {
        const char* lang;
        const char* key;
        const char* text;
    } cases[] = {
        {"UA", "Close config", "Закрити файл"},
        {"EN", "Close config", "Close config"},  // no English entry: the key itself
        {"UA", "descName", "Назва"},             // from VAR_XML
        {"EN", "descName", "Name"},
        {"UA", "General", "Загальні\nпараметри"},
        {"EN", "General", "General settings"},
        {"UA", "Light", "Світла "},              // trailing blank kept
        {"UA", "tgroup0", "Весь прилад"},
        {"EN", "group_16", "Group 16"},
        {"UA", "tGI", "Тип для опитування \n та циклічної передачі"},
        {"UA", "Не вдалося завантажити шаблон", "Не вдалося завантажити шаблон"},
        {"EN", "Експорт завершено", "Експорт завершено"},
        {"UA", "Close config ", "Close config "},  // keys match exactly
        {"UA", "close config", "close config"},
        {"UA", "", ""},
    };
    for (const auto& c : cases) {
        kvx::set_language(c.lang);
        EXPECT_EQ(kvx::tr(c.key), c.text) << c.lang << " " << c.key;
        EXPECT_EQ(kvx::current_translate(c.key), kvx::tr(c.key));
    }
}

TEST_F(Translate, UnknownLanguageCodeChangesNothing) {
    EXPECT_EQ(kvx::current_language(), "UA");
    kvx::set_language("DE");
    EXPECT_EQ(kvx::current_language(), "UA");
    kvx::set_language("EN");
    kvx::set_language("ua");
    EXPECT_EQ(kvx::current_language(), "EN");
    EXPECT_EQ(kvx::tr("Check"), "Checking");
    kvx::set_language("UA");
    EXPECT_EQ(kvx::tr("Check"), "Перевірка");
}

TEST_F(Translate, TablesHaveTheirSizesAndNoSharedKeys) {
    // The shell's texts: 256 as the menus were first written, 33 of the Edit
    // menu and its undo steps, 2 of the log panel's menu and the About window.
    EXPECT_EQ(kvx::translate_menu_parts("UA").front()->size(), 256u + 33u + 2u);
    EXPECT_EQ(kvx::translate_menu_parts("EN").front()->size(), 77u);
    // No key is written in two areas, where one text would silently win.
    for (const char* lang : {"UA", "EN"}) {
        std::size_t parts = 0;
        for (const kvx::TranslationMap* part : kvx::translate_menu_parts(lang)) parts += part->size();
        EXPECT_EQ(kvx::translate_menu_table(lang).size(), parts) << lang;
    }
    EXPECT_EQ(kvx::var_xml_table("UA").size(), 68u);
    EXPECT_EQ(kvx::var_xml_table("EN").size(), 68u);
    for (const char* lang : {"UA", "EN"})
        for (const auto& [key, text] : kvx::translate_menu_table(lang))
            EXPECT_FALSE(kvx::var_xml_table(lang).contains(key)) << lang << " " << key;
    for (const auto& [key, text] : kvx::translate_menu_table("EN"))
        EXPECT_TRUE(kvx::translate_menu_table("UA").contains(key)) << key;
    for (const auto& [key, text] : kvx::var_xml_table("EN"))
        EXPECT_TRUE(kvx::var_xml_table("UA").contains(key)) << key;
    // Every Ukrainian menu text is written out: none is empty.
    for (const auto& [key, text] : kvx::translate_menu_table("UA")) EXPECT_FALSE(text.empty()) << key;
}

TEST_F(Translate, EnglishMenuTableHas34RewordedAnd43UnchangedEntries) {
    int reworded = 0;
    for (const auto& [key, text] : *kvx::translate_menu_parts("EN").front()) reworded += key != text;
    EXPECT_EQ(reworded, 34);
    kvx::set_language("EN");
    for (const char* key : {"Report control block name", "Current configuration has unsaved changes. Save it before continue?"})
        EXPECT_NE(kvx::tr(key), key);
    EXPECT_EQ(kvx::tr("Current configuration has unsaved changes. Save it before continue?"),
              "Current configuration has unsaved changes.\nSave it before continue?");
}

// Texts of the program's own windows beyond the menus show in Ukrainian too.
TEST_F(Translate, LogMenuAndAboutTextsAreUkrainian) {
    kvx::set_language("UA");
    EXPECT_EQ(kvx::tr("Clear all"), "Очистити все");
    EXPECT_EQ(kvx::tr("version"), "версія");
    kvx::set_language("EN");
    EXPECT_EQ(kvx::tr("Clear all"), "Clear all");
}
