// Menu contents, recent-file markers, theme and language choices.
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <kvx/core/translate.hpp>

#include "custommenu/menu_row.hpp"
#include "menu/menu_core.hpp"
#include "pointer_test_support.hpp"
#include "qt_print.hpp"

using namespace kvx::gui;
using kvx::gui::test::tr_text;

namespace {

// Wraps a string so that the menu can read and write it through callbacks. The string is held by
// reference and must outlive the variable.
std::shared_ptr<MenuVariable> variable(QString& value) {
    auto v = std::make_shared<MenuVariable>();
    v->get = [&value] { return value; };
    v->set = [&value](const QString& x) { value = x; };
    return v;
}

// Supplies a menu with recording callbacks instead of a program: commands that ran go into one
// list, names without a handler into another. The callbacks point into the fixture, so each test's
// menu is a local object that ends before it.
class MenuCoreTest : public ::testing::Test {
protected:
    MenuContext context(bool admin) {
        MenuContext c;
        // The one command on offer; choosing an entry whose command is absent from this map ends
        // in not_available with its name.
        c.commands["on_save"] = [this] { ran << "on_save"; };
        c.not_available = [this](const std::string& name) { missing << QString::fromStdString(name); };
        c.open_recent_config_file = [this](const std::string& p) { ran << QString::fromStdString("open " + p); };
        // Returns the list as it is at the time of the call, so a test may fill it after the menu
        // was built.
        c.recent_files = [this] { return recent; };
        // Only records the call. The theme string itself changes through theme_mode, so a test can
        // tell the two effects apart.
        c.change_theme = [this](const QString& name) { ran << "theme " + name; };
        c.lang_mode = variable(lang);
        c.theme_mode = variable(theme);
        c.table_mode = variable(table);
        c.palette = [](const QString&) { return QColor(Qt::gray); };
        c.admin_mode = admin;
        return c;
    }

    // Titles are compared as translated text, so the global language is fixed before each test.
    void SetUp() override { kvx::set_language("EN"); }

    static QStringList titles(const std::vector<MenuSection>& menus) {
        QStringList out;
        for (const auto& m : menus) out << m.title;
        return out;
    }

    QString lang = "EN", theme = "light", table = "combo";
    std::vector<std::string> recent;
    QStringList ran, missing;
};

TEST_F(MenuCoreTest, MenusInOrderAndAdminOnlyInAdminMode) {
    QWidget w;
    MenuCore plain(&w, context(false));
    EXPECT_EQ(titles(plain.get_menu()), (QStringList{tr_text("File"), tr_text("Edit"), tr_text("Device"),
                                                    tr_text("Report"), tr_text("Service"), tr_text("Help")}));
    MenuCore admin(&w, context(true));
    const auto menus = admin.get_menu();
    // Admin mode adds its menu at the end. That menu closes with a radio button, whose value
    // "entry" is the alternative to the table mode "combo" set in this fixture.
    EXPECT_EQ(titles(menus).back(), tr_text("Admin"));
    EXPECT_EQ(menus.back().items.back().kind, MenuItemKind::RadioButton);
    EXPECT_EQ(menus.back().items.back().value, "entry");
}

TEST_F(MenuCoreTest, FileMenuAcceleratorsAndCommands) {
    QWidget w;
    MenuCore core(&w, context(false));
    const auto file = core.get_menu()[0];
    QStringList rows;
    // Turns each entry into "text|accelerator", so one comparison covers order, texts and
    // shortcuts. An entry without a shortcut ends in a bare bar.
    for (const MenuItem& item : file.items)
        rows << (item.kind == MenuItemKind::Separator ? "---" : item.text + "|" + item.accelerator);
    EXPECT_EQ(rows, (QStringList{tr_text("Create") + "|Ctrl+N", tr_text("Load") + "|Ctrl+O",
                                 tr_text("Recent config files") + "|", tr_text("Save") + "|Ctrl+S",
                                 tr_text("Save file as") + "|Ctrl+Alt+S", "---", tr_text("Close config") + "|", "---",
                                 tr_text("Exit") + "|Alt+F4"}));
    // Index 3 is Save, after Create, Load and the recent files; separators count as items too.
    file.items[3].command();
    file.items[0].command();  // the window offers no on_load_template here
    EXPECT_EQ(ran, QStringList{"on_save"});
    EXPECT_EQ(missing, QStringList{"on_load_template"});
}

TEST_F(MenuCoreTest, RecentFilesCarryFolderAndProtocolMarker) {
    QWidget w;
    MenuCore core(&w, context(false));
    auto items = core.build_recent_files_items();
    ASSERT_EQ(items.size(), 1u);
    // An empty list still yields one entry, which tells the user that there is nothing to open.
    EXPECT_EQ(items[0].text, tr_text("No recent config files"));

    recent = {"/site/a.104", "/site/b.CID", "/other/c.dnp", "/x/notes.txt"};
    // The entries are built from the list on each call, so the same menu object now shows the new
    // files in their given order.
    items = core.build_recent_files_items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].text, "b.CID");
    EXPECT_EQ(items[1].subtitle, "/site");
    QStringList colours;
    for (const auto& i : items) colours << i.color;
    // The marker follows the file extension without regard to case, so b.CID counts as IEC 61850.
    // A file of unknown type is still listed but has no colour.
    EXPECT_EQ(colours, (QStringList{"protocol_iec104", "protocol_iec61850", "protocol_dnp3", ""}));
    // The entry shows only the file name, yet its command passes on the full path.
    items[2].command();
    EXPECT_EQ(ran, QStringList{"open /other/c.dnp"});
}

TEST_F(MenuCoreTest, ChoosingDarkChangesTheThemeAndReopensServiceWithDarkMarked) {
    QWidget w;
    w.resize(600, 300);
    auto* layout = new QVBoxLayout(&w);
    MenuCore core(&w, context(false));
    layout->addWidget(core.view());
    layout->addStretch(1);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Sets a known starting point, with the pointer over Service and no popup open, before the
    // cascade is opened by call.
    kvx::gui::test::move_pointer_to_center(core.view()->title(tr_text("Service")));
    core.view()->close_all_popups();
    core.view()->open_cascade(tr_text("Service"), tr_text("Style"));
    // The submenu is not expected at once; the test gives it time to appear before using its rows.
    QTest::qWait(200);
    ASSERT_TRUE(core.view()->submenu());
    QTest::mouseClick(core.view()->submenu()->row_by_text(tr_text("Dark")), Qt::LeftButton);
    // Shortly after the click both effects must be there: the new value in the theme variable and
    // one call of change_theme.
    QTest::qWait(20);
    EXPECT_EQ(theme, "dark");
    EXPECT_EQ(ran, QStringList{"theme dark"});
    // The menu comes back by itself a little later, so the wait precedes the check that Service is
    // the active title again.
    QTest::qWait(120);
    ASSERT_TRUE(core.view()->active_title());
    EXPECT_EQ(core.view()->active_title()->text(), tr_text("Service"));
    // Opens the cascade anew, because the selected row is decided from the theme variable, which
    // now reads "dark".
    core.view()->close_all_popups();
    core.view()->open_cascade(tr_text("Service"), tr_text("Style"));
    QTest::qWait(200);
    ASSERT_TRUE(core.view()->submenu());
    EXPECT_EQ(core.view()->submenu()->row_by_text(tr_text("Dark"))->row_style(), MenuItemStyle::selected());
}

}  // namespace
