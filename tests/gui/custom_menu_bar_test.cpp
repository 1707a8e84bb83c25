// The self-drawn menu bar driven by real pointer moves and clicks.
#include <gtest/gtest.h>

#include <QHash>
#include <QTest>
#include <QVBoxLayout>

#include "custommenu/custom_menu_bar.hpp"
#include "custommenu/menu_popup.hpp"
#include "custommenu/menu_row.hpp"
#include "custommenu/menu_title.hpp"
#include "pointer_test_support.hpp"

using namespace kvx::gui;
using kvx::gui::test::move_pointer;
using kvx::gui::test::move_pointer_to_center;
using kvx::gui::test::move_pointer_to_screen;

namespace {

// Looks a key up in a fixed table. A key that is not listed gives magenta (#ff00ff), which no
// listed key uses, so a missing entry stands out when the menu is painted.
QColor test_colour(const QString& key) {
    static const QHash<QString, QColor> colours = {
        {"bg", QColor("#f3f4f6")},      {"panel", QColor("#ffffff")},  {"text", QColor("#111827")},
        {"muted", QColor("#6b7280")},   {"border", QColor("#cbd5e1")}, {"button_hover", QColor("#d1d5db")},
        {"primary", QColor("#4a6984")}, {"protocol_dnp3", QColor("#16a34a")}};
    return colours.value(key, QColor("#ff00ff"));
}

// A menu source whose commands append a word to `ran`, so a test can read there what ran and how
// often. The callbacks capture `this`, so a Model has to stay at its address and outlive the menus
// built from it.
struct Model : MenuModelSource {
    std::shared_ptr<MenuVariable> theme = std::make_shared<MenuVariable>();
    QString theme_value = "light";
    QStringList ran;

    Model() {
        // Reads and writes go straight through to `theme_value`: a test can assign the string
        // directly, and the two radio entries that share this variable see the new value when they
        // next ask for it.
        theme->get = [this] { return theme_value; };
        theme->set = [this](const QString& v) { theme_value = v; };
    }

    std::vector<MenuSection> get_menu() override {
        std::vector<MenuSection> menus;
        MenuSection file("File");
        file.add_command("Create", [this] { ran << "create"; }, "Ctrl+N");
        // `recent` refers into `file`, so it is filled before `file` gets its next entry; the
        // reference is not used after `file` has grown.
        MenuSection& recent = file.add_cascade("Recent config files");
        recent.add_command("a.dnp", [this] { ran << "recent"; }, {}, "/tmp", "protocol_dnp3");
        file.add_separator();
        file.add_command("Exit", [this] { ran << "exit"; }, "Alt+F4");
        menus.push_back(file);

        MenuSection device("Device");
        device.add_command("Check", [this] { ran << "check"; }, "Ctrl+F");
        device.add_section("Group");
        // The callback is real although the entry is disabled: if a click got through, "factory"
        // would turn up in `ran`.
        device.add_command("Factory reset", [this] { ran << "factory"; }).enabled = false;
        menus.push_back(device);

        MenuSection service("Service");
        MenuSection& style = service.add_cascade("Style");
        style.add_radiobutton("Light", theme, "light", [this] { ran << "theme"; }, "Light interface theme", "primary");
        style.add_radiobutton("Dark", theme, "dark", [this] { ran << "theme"; }, "Dark interface theme", "primary");
        service.add_command("Settings", [this] { ran << "settings"; });
        menus.push_back(service);
        return menus;
    }
};

class CustomMenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setGeometry(100, 100, 600, 400);
        auto* layout = new QVBoxLayout(&window);
        bar = new CustomMenuBar(&window, &model, test_colour);
        layout->addWidget(bar);
        button = new QWidget(&window);
        button->setFixedSize(80, 30);
        layout->addWidget(button);
        layout->addStretch(1);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Parks the pointer near the bottom of the 600 by 400 window. The stretch keeps the bar
        // and the button at the top, so a test starts with no title hovered.
        move_pointer_to_screen(&window, window.mapToGlobal(QPoint(300, 380)));
    }

    // An empty string stands for "no menu open", which lets a test compare one value for both the
    // open and the closed state.
    QString open_title() const { return bar->active_title() ? bar->active_title()->text() : QString(); }

    // Declared before `window` and so destroyed after it. The bar is a child of the window and was
    // given a pointer to this model, which therefore stays valid until the bar is gone.
    Model model;
    QWidget window;
    CustomMenuBar* bar = nullptr;
    QWidget* button = nullptr;
};

TEST_F(CustomMenuBarTest, HoveringATitleOpensItsMenuBelowIt) {
    MenuTitle* file = bar->title("File");
    move_pointer_to_center(file);
    ASSERT_TRUE(bar->popup());
    EXPECT_EQ(open_title(), "File");
    EXPECT_EQ(file->style_name(), "MenuBar.Active.TLabel");
    EXPECT_EQ(bar->popup()->pos(), file->mapToGlobal(QPoint(0, file->height())));
    ASSERT_EQ(bar->popup()->rows().size(), 3u);  // separator is a line, not a row
    EXPECT_EQ(bar->popup()->rows()[0]->item().accelerator, "Ctrl+N");
}

TEST_F(CustomMenuBarTest, MovingAlongTheBarSwitchesMenusWithoutAClick) {
    move_pointer_to_center(bar->title("File"));
    ASSERT_EQ(open_title(), "File");
    // Only the platform cursor moves here: the switch must come from the pointer poll.
    QCursor::setPos(bar->title("Device")->mapToGlobal(bar->title("Device")->rect().center()));
    // Waiting three poll intervals leaves room for a late timer: at least one poll should fall
    // after the cursor has moved.
    QTest::qWait(3 * CustomMenuBar::kPollIntervalMs);
    EXPECT_EQ(open_title(), "Device");
    EXPECT_EQ(bar->title("File")->style_name(), "MenuBar.TLabel");
    ASSERT_TRUE(bar->popup());
    EXPECT_EQ(bar->popup()->rows()[0]->item().text, "Check");
}

TEST_F(CustomMenuBarTest, PopupClosesOnlyWhenThePointerStraysMoreThanFourteenPixels) {
    move_pointer_to_center(bar->title("File"));
    QPointer<MenuPopup> popup = bar->popup();
    ASSERT_TRUE(popup);
    const QRect r = popup->screen_rect();
    struct Case { int beyond; bool stays_open; };
    // The distance is counted from x + width, the first column to the right of the popup, at half
    // its height, so only the horizontal gap matters. With a popup at x 100 and width 200, the
    // case 14 puts the pointer at 314 and the menu stays; the case 20 puts it at 320 and the menu
    // closes.
    for (const Case c : {Case{10, true}, Case{14, true}, Case{20, false}}) {
        SCOPED_TRACE(c.beyond);
        // Returning to the title makes each round start from an open menu with the pointer on it,
        // whatever the round before did.
        move_pointer_to_center(bar->title("File"));
        move_pointer_to_screen(&window, QPoint(r.x() + r.width() + c.beyond, r.y() + r.height() / 2));
        QTest::qWait(3 * CustomMenuBar::kPollIntervalMs);
        EXPECT_EQ(bar->popup() != nullptr, c.stays_open);
    }
    EXPECT_EQ(open_title(), "");
}

TEST_F(CustomMenuBarTest, ClickingARowClosesThePopupThenRunsTheCommand) {
    move_pointer_to_center(bar->title("File"));
    MenuRow* create = bar->popup()->row_by_text("Create");
    move_pointer_to_center(create);
    EXPECT_EQ(create->row_style(), MenuItemStyle::active());
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_EQ(bar->popup(), nullptr);
    // The popup is already gone when the click returns, but the command may still be queued, so
    // the event loop gets a moment to run it. `create` belonged to the closed popup and is not
    // touched from here on.
    QTest::qWait(10);
    EXPECT_EQ(model.ran, QStringList{"create"});
}

TEST_F(CustomMenuBarTest, DisabledRowsAndGroupHeadingsDoNotReact) {
    move_pointer_to_center(bar->title("Device"));
    MenuRow* reset = bar->popup()->row_by_text("Factory reset");
    MenuRow* group = bar->popup()->row_by_text("Group");
    EXPECT_EQ(group->row_style(), MenuItemStyle::group());
    move_pointer_to_center(reset);
    // Hovering leaves a disabled row in its normal style, where an enabled one would turn active.
    // The clicks below must neither close the popup nor run a callback.
    EXPECT_EQ(reset->row_style(), MenuItemStyle::normal());
    QTest::mouseClick(reset, Qt::LeftButton);
    QTest::mouseClick(group, Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_TRUE(bar->popup());
    EXPECT_TRUE(model.ran.isEmpty());
}

TEST_F(CustomMenuBarTest, HoveringACascadeOpensItsSubmenuAndAPlainRowClosesIt) {
    move_pointer_to_center(bar->title("File"));
    MenuRow* cascade = bar->popup()->row_by_text("Recent config files");
    move_pointer_to_center(cascade);
    ASSERT_TRUE(bar->submenu());
    // The submenu starts two pixels inside the right edge of its row: for a row 200 wide, its left
    // edge is at 198, so the two overlap.
    EXPECT_EQ(bar->submenu()->pos(), cascade->mapToGlobal(QPoint(cascade->width() - 2, 0)));
    EXPECT_EQ(cascade->row_style(), MenuItemStyle::active());
    // This refers to an item held by a submenu row, so it is read before the pointer moves to
    // "Exit" and the submenu closes.
    const MenuItem& recent = bar->submenu()->rows()[0]->item();
    EXPECT_EQ(recent.subtitle, "/tmp");
    EXPECT_EQ(recent.color, "protocol_dnp3");

    move_pointer_to_center(bar->popup()->row_by_text("Exit"));
    EXPECT_EQ(bar->submenu(), nullptr);
    EXPECT_EQ(cascade->row_style(), MenuItemStyle::normal());
}

TEST_F(CustomMenuBarTest, RebuildReopensTheMenuWithTheCurrentRadioMarked) {
    model.theme_value = "dark";
    move_pointer(bar, QPoint(bar->width() - 20, bar->height() / 2));  // the bar's empty end
    bar->rebuild("Service");
    EXPECT_EQ(bar->popup(), nullptr);
    // The rebuild closes the menu at once and reopens it after a delay. The two waits bracket that
    // delay: nothing is open after 40 ms, and the menu is there after about 120 ms in total.
    QTest::qWait(40);
    EXPECT_EQ(bar->popup(), nullptr);
    QTest::qWait(80);
    ASSERT_EQ(open_title(), "Service");

    bar->close_all_popups();
    bar->open_cascade("Service", "Style");
    QTest::qWait(160);
    ASSERT_TRUE(bar->submenu());
    MenuRow* dark = bar->submenu()->row_by_text("Dark");
    MenuRow* light = bar->submenu()->row_by_text("Light");
    EXPECT_EQ(dark->row_style(), MenuItemStyle::selected());
    EXPECT_EQ(light->row_style(), MenuItemStyle::normal());

    QTest::mouseClick(light, Qt::LeftButton);
    QTest::qWait(10);
    // Choosing a radio entry does two things: it writes its value through the shared variable, and
    // it runs its own command, here once.
    EXPECT_EQ(model.theme_value, "light");
    EXPECT_EQ(model.ran, QStringList{"theme"});
}

TEST_F(CustomMenuBarTest, PopupUnderAnAnchorStaysWhileThePointerIsOnTheAnchor) {
    // Index 0 is "File" and index 1 its cascade, the second entry added. The children are copied
    // into a local vector because the menu returned by get_menu() is a temporary that ends with
    // this statement.
    const std::vector<MenuItem> items = model.get_menu()[0].items[1].children();
    move_pointer_to_center(button);
    bar->open_items_popup_at_widget(button, items);
    ASSERT_TRUE(bar->popup());
    EXPECT_TRUE(bar->popup_is_external());
    EXPECT_EQ(bar->popup()->pos(), button->mapToGlobal(QPoint(0, button->height())));
    QTest::qWait(3 * CustomMenuBar::kPollIntervalMs);
    EXPECT_TRUE(bar->popup());

    move_pointer_to_center(bar->popup()->rows()[0]);
    QTest::mouseClick(bar->popup()->rows()[0], Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_EQ(model.ran, QStringList{"recent"});
}

TEST_F(CustomMenuBarTest, RightClickPopupClosesOnceThePointerMovesAway) {
    const QPoint at = window.mapToGlobal(QPoint(300, 200));
    move_pointer_to_screen(&window, at);
    MenuSection menu;
    menu.add_command("Paste", [] {}, "Ctrl+V");
    bar->open_items_popup_at_position(at, menu.items);
    ASSERT_TRUE(bar->popup());
    EXPECT_EQ(bar->popup()->pos(), at);
    // There is no anchor widget here, so the popup itself is what the pointer must stay near: 10
    // pixels off on both axes keeps it, 20 pixels to the left closes it.
    move_pointer_to_screen(&window, at - QPoint(10, 10));
    QTest::qWait(3 * CustomMenuBar::kPollIntervalMs);
    EXPECT_TRUE(bar->popup());
    move_pointer_to_screen(&window, at - QPoint(20, 0));
    QTest::qWait(3 * CustomMenuBar::kPollIntervalMs);
    EXPECT_EQ(bar->popup(), nullptr);
}

}  // namespace
