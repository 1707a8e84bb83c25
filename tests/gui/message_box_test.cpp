/*
 * Tests the message box and the checkbox dialog through their blocking calls. A 20 ms timer is
 * queued first, then the call spins its nested event loop, where the timer's action presses a key
 * or clicks a button and so lets the call return its answer. The message box helper finds the open
 * box as the top of ModalWindowManager's process-wide stack, so a window left there by one test
 * would be seen by the next.
 */
#include "widgets/app_message_box.hpp"
#include "widgets/checkbox_dialog.hpp"
#include "widgets/modal_window_manager.hpp"

#include "gui_test_support.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace kvx::gui {
namespace {

// Runs `action` on the message box once it is open (from inside its nested loop).
void when_open(std::function<void(AppMessageBox*)> action) {
    // Only queues the action and returns, so it must be called before the blocking call. The
    // action is captured by value because it runs after this function has ended.
    QTimer::singleShot(20, [action] {
        auto* box = qobject_cast<AppMessageBox*>(ModalWindowManager::top());
        ASSERT_NE(box, nullptr);
        action(box);
    });
}

void press_escape(AppMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }

TEST(AppMessageBox, SizeRules) {
    struct Case {
        QString title, message;
        bool icon, buttons;
        QSize expected;
    };
    // The expected widths fit 7 per character plus 80, held between 380 and 720: these 200
    // characters give 1480, so 720, and 5 characters give 115, so 380. A text line counts 20 in
    // height, so 30 lines give 600, past the limit of 520.
    const QString long_line(200, 'a');
    const Case cases[] = {
        {"", "Short", true, true, {380, 180}},           // a short line is clamped to the minimum
        {"", long_line, false, true, {720, 180}},        // 3 wrapped lines: 50 + 60 + 60 = 170 -> 180
        {"Title", long_line, false, true, {720, 230}},   // + 40 for the title, + 1 line
        {"", QString(60, 'b'), false, false, {500, 180}},  // 7 * 60 + 80
        {"", QStringList(30, "line").join('\n'), false, true, {380, 520}},  // clamped to the maximum
        {"\n\nT", "m\n\n", true, false, {380, 180}},      // surrounding blank lines removed
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppMessageBox::compute_size(c.title, c.message, c.icon, c.buttons), c.expected)
            << c.message.left(20).toStdString();
}

TEST(AppMessageBox, EscapeKeepsTheDefaultAnswer) {
    // The timer fires once, so each question needs its own when_open. The yes/no question answers
    // a plain bool and Escape reads as false; the other two answer an optional and stay empty.
    when_open(press_escape);
    EXPECT_FALSE(AppMessageBox::askyesno("Q", "Sure?"));
    when_open(press_escape);
    EXPECT_EQ(AppMessageBox::askyesnocancel("Q", "Save?"), std::nullopt);
    when_open(press_escape);
    EXPECT_EQ(AppMessageBox::showinfo("I", "Done"), std::nullopt);
    EXPECT_EQ(ModalWindowManager::top(), nullptr);
}

TEST(AppMessageBox, ButtonsAnswerAndStandFromTheRight) {
    when_open([](AppMessageBox* box) {
        // Checked before the list is indexed up to 2. buttons() keeps the listed order, which runs
        // from right to left on screen.
        ASSERT_EQ(box->buttons().size(), 3u);
        QPushButton* cancel = box->buttons()[0];
        QPushButton* no = box->buttons()[1];
        QPushButton* yes = box->buttons()[2];
        EXPECT_EQ(cancel->text(), "Cancel");
        EXPECT_GT(cancel->x(), no->x());  // the first listed button is the rightmost
        EXPECT_GT(no->x(), yes->x());
        no->click();
    });
    // No is an answer: an optional holding false, distinct from the empty one that Escape gives.
    EXPECT_EQ(AppMessageBox::askyesnocancel("Q", "Save?"), std::optional<bool>(false));
    when_open([](AppMessageBox* box) { box->buttons()[1]->click(); });
    EXPECT_TRUE(AppMessageBox::askokcancel("Q", "Go?"));
    when_open([](AppMessageBox* box) { box->buttons()[0]->click(); });
    EXPECT_EQ(AppMessageBox::showerror("E", "Bad"), std::optional<QString>("ok"));
}

TEST(AppMessageBox, IconShownWhenItsPictureExists) {
    test::use_source_resources();
    bool had_icon = false;
    when_open([&](AppMessageBox* box) {
        // Noted while the box is open. Capturing a local by reference works because the call below
        // returns only after the box has closed.
        had_icon = box->icon_label() != nullptr;
        press_escape(box);
    });
    AppMessageBox::showwarning("W", "Careful");
    EXPECT_TRUE(had_icon);
    when_open([&](AppMessageBox* box) {
        had_icon = box->icon_label() != nullptr;
        press_escape(box);
    });
    // had_icon is still true from the first box, so the false expected below also shows that this
    // second action ran.
    AppMessageBox::run(nullptr, "T", "no icon", {{"OK", "ok", "primary"}}, {}, {}, true, "no-such-icon");
    EXPECT_FALSE(had_icon);
}

TEST(AppMessageBox, BoxOverAModalDialogHandsTheStackBack) {
    QWidget main_window;
    main_window.show();
    auto* dialog = new QWidget(&main_window, Qt::Window);
    ModalWindowManager::open(dialog, &main_window);
    EXPECT_EQ(ModalWindowManager::top(), dialog);
    QWidget* under_box = nullptr;
    when_open([&](AppMessageBox* box) {
        const auto stack = ModalWindowManager::stack();
        // The top is the last entry, so the window under the box is the second from the end. The
        // size check keeps the index from going below zero.
        under_box = stack.size() >= 2 ? stack[stack.size() - 2] : nullptr;
        EXPECT_EQ(stack.back(), box);
        press_escape(box);
    });
    AppMessageBox::showinfo("I", "over the dialog", dialog);
    EXPECT_EQ(under_box, dialog);
    // Lets events left over from closing the box run first; the dialog must still be on top and
    // visible after them.
    test::pump(60);
    EXPECT_EQ(ModalWindowManager::top(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    ModalWindowManager::close(dialog);
    test::pump();
}

TEST(CheckboxDialog, DisabledBoxesShowUncheckedAndOkAnswersTheValues) {
    CheckboxDialog dialog(nullptr, "Upload", {"Reboot", "Backup"}, {true, false}, {"disable", "normal"});
    ASSERT_EQ(dialog.boxes().size(), 2u);
    EXPECT_FALSE(dialog.boxes()[0]->isEnabled());
    EXPECT_FALSE(dialog.boxes()[0]->isChecked());
    QTimer::singleShot(20, [&] { QTest::keyClick(&dialog, Qt::Key_Return); });
    // The first box was given true but is disabled, so it answers false; the second keeps the
    // false it was given.
    EXPECT_EQ(dialog.ask(), (std::optional<std::vector<bool>>(std::vector<bool>{false, false})));
}

TEST(CheckboxDialog, EscapeAnswersNothing) {
    // With no lists passed, the dialog comes up with three boxes of its own.
    CheckboxDialog dialog(nullptr);
    EXPECT_EQ(dialog.boxes().size(), 3u);
    QTimer::singleShot(20, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.ask(), std::nullopt);
}

}  // namespace
}  // namespace kvx::gui
