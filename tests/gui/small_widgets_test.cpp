/*
 * Tests small widgets one at a time: each is built, given clicks, keys or hand-made events, and
 * checked by its text, style name, callbacks or visibility. Where a widget answers through timers,
 * layout or deferred deletion, test::pump runs the event loop before the check; where none is run,
 * the effect must be immediate. The theme, the focus and the mouse buttons belong to the whole
 * application, so tests set or release them explicitly.
 */
#include "theme/theme.hpp"
#include "widgets/about_dialog.hpp"
#include "widgets/edit_restore_support.hpp"
#include "widgets/status_bar.hpp"
#include "widgets/tool_tip.hpp"
#include "widgets/vertical_menu.hpp"

#include "gui_test_support.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTextEdit>
#include <QLineEdit>
#include <QApplication>
#include <QPushButton>

namespace kvx::gui {
namespace {

// About has no buttons: a click anywhere outside it closes it, a click on its
// text does not, and so do Escape and Return.
TEST(AboutDialog, ClosesOnAClickOutsideAndOnEscape) {
    test::use_source_resources();
    QWidget main_window;
    main_window.resize(900, 700);
    main_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window));
    enum class Close { ClickOutside, Escape, Return };
    for (const Close how : {Close::ClickOutside, Close::Escape, Close::Return}) {
        SCOPED_TRACE(static_cast<int>(how));
        // The dialog deletes itself after closing, so each way of closing needs a new one, and
        // QPointer turns null when it goes instead of dangling.
        QPointer<AboutDialog> about = new AboutDialog(&main_window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
        // Mouse events of a scrolling text view arrive at its viewport, so the click is sent there
        // and not to the view.
        QWidget* text = about->text_view()->viewport();
        QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
        test::pump(20);
        ASSERT_TRUE(about && about->isVisible()) << "a click on the text keeps it";
        if (how == Close::ClickOutside) {
            // Where the platform delivers it: the main window, beside the About.
            QTest::mouseClick(main_window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            // Keys go to the widget with the focus, as they would from the platform, or to the
            // dialog itself when nothing has it.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : about.data(),
                            how == Close::Escape ? Qt::Key_Escape : Qt::Key_Return);
        }
        test::pump(20);
        // Closing is checked in two stages: first the dialog is hidden or already gone, and after
        // another pump it must be deleted.
        EXPECT_TRUE(about.isNull() || !about->isVisible());
        test::pump();
        EXPECT_TRUE(about.isNull());
    }
}

TEST(StatusBar, ColourNamesPickTheStatusStyles) {
    // Fixed because the colour value compared at the end belongs to this theme.
    set_theme("light");
    StatusBar bar;
    // The last pair is a colour without a style of its own, which falls back to the same style as
    // black.
    const std::pair<QString, QString> cases[] = {{"black", "StatusBar.TLabel"},
                                                 {"red", "StatusBar.Error.TLabel"},
                                                 {"orange", "StatusBar.Warning.TLabel"},
                                                 {"green", "StatusBar.Success.TLabel"},
                                                 {"blue", "StatusBar.TLabel"}};
    for (const auto& [color, style] : cases) {
        bar.set("text " + color, color);
        EXPECT_EQ(style_name(bar.label()), style) << color.toStdString();
        EXPECT_EQ(bar.get(), "text " + color);
    }
    bar.set("bad", "red");
    // The bar is never shown, so the style has to be applied to the label by hand before its
    // palette can be read.
    bar.label()->ensurePolished();
    EXPECT_EQ(bar.label()->palette().color(QPalette::WindowText), QColor("#dc2626"));
    bar.clear();
    EXPECT_EQ(bar.get(), "");
    // clear takes away the text but leaves the style of the last set, here the one for red.
    EXPECT_EQ(style_name(bar.label()), "StatusBar.Error.TLabel");
}

TEST(StatusBar, ATextWiderThanTheBarEndsInAnEllipsisAndShowsWholeAsTooltip) {
    StatusBar bar;
    bar.resize(300, 30);
    bar.show();
    const QString check = "Device version: 14.13.2.3          Communication unit version: 14.13.2.0          "
                          "Active protocol: IEC 61850          IP address: 127.0.0.1";
    bar.set(check);
    // get answers the whole text, even though the label shows only as much as fits in 300 pixels.
    EXPECT_EQ(bar.get(), check);
    EXPECT_TRUE(bar.label()->text().endsWith(QChar(0x2026))) << bar.label()->text().toStdString();
    // The ellipsis is a single character, so dropping one leaves the shown part, which must be an
    // unchanged beginning of the text.
    EXPECT_TRUE(check.startsWith(bar.label()->text().chopped(1)));
    EXPECT_EQ(bar.label()->toolTip(), check);
    bar.resize(2000, 30);
    // The label is fitted again when the bar is resized; the pump lets the layout events arrive
    // before it is read.
    test::pump();
    EXPECT_EQ(bar.label()->text(), check) << "wide enough again: the whole text";
    EXPECT_TRUE(bar.label()->toolTip().isEmpty());
}

TEST(VerticalMenu, ClickMarksTheButtonAndCallsBack) {
    QStringList selected;
    VerticalMenu menu(nullptr, [&](const QString& key) { selected << key; });
    menu.set_items({{"general", "General"}, {"binary_input", "Binary Input"}, {"analog_input", "Analog Input"}});
    ASSERT_EQ(menu.get_buttons().size(), 3u);
    menu.get_buttons()[1]->click();
    EXPECT_EQ(selected, QStringList{"binary_input"});
    EXPECT_EQ(style_name(menu.get_buttons()[1]), "Selected.TButton");
    EXPECT_EQ(style_name(menu.get_buttons()[0]), "Normal.TButton");

    // Marks the button without calling back, so the list keeps the one entry from the click.
    menu.set_active("analog_input");
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(style_name(menu.get_buttons()[2]), "Selected.TButton");
    // A key that is not in the menu removes the mark from every button instead of keeping the old
    // one.
    menu.set_active("unknown");
    for (QPushButton* b : menu.get_buttons()) EXPECT_EQ(style_name(b), "Normal.TButton");
}

TEST(VerticalMenu, InvokeByIndexIgnoresOutOfRangeAndDisabled) {
    QStringList selected;
    VerticalMenu menu(nullptr, [&](const QString& key) { selected << key; });
    menu.set_items({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"e", "E"}});
    // Five items make 0 to 4 the valid indexes, so 7 and -1 do nothing, while 4 reaches the last
    // item.
    menu.invoke_by_index(7);
    menu.invoke_by_index(-1);
    EXPECT_TRUE(selected.isEmpty());
    menu.invoke_by_index(4);
    EXPECT_EQ(selected, QStringList{"e"});
    menu.set_enabled(false);
    // Index 0 is in range, but the menu is disabled, so the list stays at one entry.
    menu.invoke_by_index(0);
    EXPECT_EQ(selected.size(), 1);
    menu.clear();
    EXPECT_TRUE(menu.get_buttons().empty());
}

TEST(EditRestoreSupport, EscapeRestoresTheValueFromFocusTime) {
    QWidget window;
    auto* entry = new QLineEdit("12", &window);
    // Holds the focus first, so that the entry really receives it afterwards; the value to restore
    // is noted at that moment.
    auto* other = new QLineEdit(&window);
    window.show();
    int restored = 0;
    EditRestoreSupport::attach(
        entry, [&] { return entry->text(); }, [&](const QString& v) { entry->setText(v); }, [&] { ++restored; });
    QApplication::setActiveWindow(&window);
    other->setFocus();
    entry->setFocus();
    // The focus change has to be handled before the text is altered, or 12345 could be taken as
    // the value to restore.
    test::pump();
    entry->setText("12345");
    QTest::keyClick(entry, Qt::Key_Escape);
    EXPECT_EQ(entry->text(), "12");
    EXPECT_EQ(restored, 1);
    // The cursor stands at the end of the restored text, which is two characters long.
    EXPECT_EQ(entry->cursorPosition(), 2);
    EXPECT_FALSE(entry->hasSelectedText());
}

TEST(ToolTip, ShowsAfterTheDelayAtThePointerOffsetAndHidesOnPress) {
    QWidget window;
    window.resize(200, 100);
    auto* label = new QLabel("hover me", &window);
    window.show();
    auto* tip = new ToolTip(label, "hint", 50);
    EXPECT_EQ(ToolTip::of(label), tip);
    QTest::mouseMove(label, QPoint(5, 5));
    // The enter event is made by hand, so the tip's delay starts without relying on the platform
    // to send one. Its three points are the local, window and global positions.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(label, &enter);
    EXPECT_EQ(tip->tip_window(), nullptr);
    // Longer than the tip's delay of 50 ms; just before this, no window may exist yet.
    test::pump(80);
    ASSERT_NE(tip->tip_window(), nullptr);
    // The pointer is at (5, 5) in the label and the offset is (14, 18), so the tip stands at (19,
    // 23) from the label's corner, in screen coordinates.
    EXPECT_EQ(tip->tip_position(), label->mapToGlobal(QPoint(5, 5)) + QPoint(14, 18));
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    // Checked without a pump: the press itself must take the tip away.
    EXPECT_EQ(tip->tip_window(), nullptr);
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));  // no button left held for later tests

    tip->set_text("");
    QApplication::sendEvent(label, &enter);
    test::pump(80);
    EXPECT_EQ(tip->tip_window(), nullptr);
}

}  // namespace
}  // namespace kvx::gui
