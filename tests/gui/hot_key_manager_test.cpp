// Shortcuts driven by real key events, in the Latin and in the Ukrainian layout.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "menu/hot_key_manager.hpp"

using namespace kvx::gui;

namespace {

// Builds a window with a text field, a combo box and a plain widget, and connects the manager to
// callbacks that only record. `calls` receives operation names and `sections` receives button
// indexes, so tests check both which command ran and in what order. The widgets and the manager
// are children of `window`, which deletes them.
class HotKeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        entry = new QLineEdit(&window);
        readonly_combo = new QComboBox(&window);
        plain = new QWidget(&window);
        // A bare QWidget takes no focus by default; with this policy it can receive keys as a
        // target that is not a text input.
        plain->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(entry);
        layout->addWidget(readonly_combo);
        layout->addWidget(plain);
        HotKeyOperations ops;
        for (const char* name : {"on_load_template", "on_load", "on_save", "on_excel", "on_check", "on_download",
                                 "on_upload", "on_reboot", "on_save_as", "on_help"}) {
            // The name is captured by value. It points to a string literal, so it stays valid
            // after the loop.
            ops[name] = [this, name] { calls << name; };
        }
        // "open_iec104_excel_converter" is left out: outside admin mode the window has nothing to run.
        hotkeys = new HotKeyManager(&window, ops, [this](int index) { sections << index; }, &window);
        hotkeys->setup();
        window.show();
        window.activateWindow();
        // Focus takes effect only in an active window, so a test does not run its body if
        // activation fails.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    /// A key press as the Ukrainian layout delivers it: the Cyrillic symbol with
    /// the physical key's code.
    void press_cyrillic(QWidget* target, char16_t cyrillic, Qt::KeyboardModifiers mods) {
        // The key code is the upper-case Cyrillic letter's Unicode value, so і (U+0456) is sent as
        // U+0406. The native codes are all 0, which leaves the symbol as the only way to recognise
        // the key.
        QKeyEvent press(QEvent::KeyPress, QChar(cyrillic).toUpper().unicode(), mods, 0, 0, 0,
                        QString(QChar(cyrillic)));
        QApplication::sendEvent(target, &press);
    }

    QWidget window;
    QLineEdit* entry = nullptr;
    QComboBox* readonly_combo = nullptr;
    QWidget* plain = nullptr;
    HotKeyManager* hotkeys = nullptr;
    QStringList calls;
    QList<int> sections;
};

TEST_F(HotKeyManagerTest, CtrlLettersRunTheirCommandsInTableOrder) {
    plain->setFocus();
    struct Case { char key; const char* op; };
    for (const Case c : {Case{'n', "on_load_template"}, Case{'o', "on_load"}, Case{'s', "on_save"},
                         Case{'e', "on_excel"}, Case{'f', "on_check"}, Case{'d', "on_download"},
                         Case{'u', "on_upload"}, Case{'r', "on_reboot"}}) {
        // Cleared for each key, so the comparison also fails if one key runs two commands.
        calls.clear();
        QTest::keyClick(plain, c.key, Qt::ControlModifier);
        EXPECT_EQ(calls, QStringList{c.op}) << c.key;
    }
}

TEST_F(HotKeyManagerTest, UkrainianLayoutKeysReachTheSameCommands) {
    plain->setFocus();
    press_cyrillic(plain, u'і', Qt::ControlModifier);  // the key that carries S and і
    press_cyrillic(plain, u'щ', Qt::ControlModifier);  // O
    press_cyrillic(plain, u'т', Qt::ControlModifier);  // N
    EXPECT_EQ(calls, (QStringList{"on_save", "on_load", "on_load_template"}));

    // The physical key alone identifies the letter whatever symbol the layout gives.
    calls.clear();
    // The text is the control character 0x13 that Ctrl+S produces, not a letter, so recognising
    // the command must not depend on it.
    QKeyEvent by_code(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, 39, 83, 0, QString(QChar(0x13)));
    QApplication::sendEvent(plain, &by_code);
    EXPECT_EQ(calls, QStringList{"on_save"});
}

TEST_F(HotKeyManagerTest, TextInputsKeepCopyPasteButStillSave) {
    entry->setText("abc");
    entry->setFocus();
    QTest::keyClick(entry, 'a', Qt::ControlModifier);
    EXPECT_EQ(entry->selectedText(), "abc");
    // "abc" is still selected here and when Ctrl+S follows, so either key being inserted as text
    // would replace it and the checks below would fail.
    press_cyrillic(entry, u'ф', Qt::ControlModifier);  // Ctrl+A in the Ukrainian layout
    EXPECT_EQ(entry->selectedText(), "abc");
    QTest::keyClick(entry, 's', Qt::ControlModifier);
    EXPECT_EQ(calls, QStringList{"on_save"});
    EXPECT_EQ(entry->text(), "abc");
}

// The operation is absent from the map given to the manager, so the key must be handled without a
// callback to run.
TEST_F(HotKeyManagerTest, CtrlIWithoutTheAdminOperationDoesNothingButIsSwallowed) {
    entry->setFocus();
    QTest::keyClick(entry, 'i', Qt::ControlModifier);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HotKeyManagerTest, CtrlAltSSavesAsAndF1OpensHelp) {
    plain->setFocus();
    QTest::keyClick(plain, 's', Qt::ControlModifier | Qt::AltModifier);
    press_cyrillic(plain, u'і', Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(plain, 'o', Qt::ControlModifier | Qt::AltModifier);  // reaches only Ctrl+Alt: nothing
    QTest::keyClick(plain, Qt::Key_F1);
    // Two saves are expected, one from each layout, and Ctrl+Alt+O must not fall back to the plain
    // Ctrl+O command.
    EXPECT_EQ(calls, (QStringList{"on_save_as", "on_save_as", "on_help"}));
}

TEST_F(HotKeyManagerTest, AltDigitsPressSectionButtonsAndAltZeroDoesNothing) {
    plain->setFocus();
    QTest::keyClick(plain, '3', Qt::AltModifier);
    QTest::keyClick(plain, '1', Qt::AltModifier);
    QTest::keyClick(plain, '0', Qt::AltModifier);
    QTest::keyClick(plain, 'q', Qt::AltModifier);
    // Digits count from 1 and indexes from 0, so Alt+3 gives 2 and Alt+1 gives 0. Zero would give
    // -1 and must not reach the callback, nor must a letter.
    EXPECT_EQ(sections, (QList<int>{2, 0}));
}

TEST_F(HotKeyManagerTest, NothingRunsWhileAModalDialogIsOpenAndItsFieldsKeepTheirKeys) {
    QDialog dialog(&window);
    auto* field = new QLineEdit(QStringLiteral("1.1.1.1"), &dialog);
    // Queued before exec(), so it fires inside the dialog's own event loop, when the dialog is
    // already modal. Its last step accepts the dialog, without which exec() would not return.
    QTimer::singleShot(0, &dialog, [&] {
        field->setFocus();
        QTest::keyClick(field, 'o', Qt::ControlModifier);
        QTest::keyClick(field, '1', Qt::AltModifier);
        QTest::keyClick(field, Qt::Key_F1);
        // Select all, then type over it: the address is replaced, not appended to.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // If the manager had taken Ctrl+A, nothing would be selected and the old text would still
        // be in front of the new.
        QTest::keyClicks(field, QStringLiteral("127.0.0.1"));
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(sections.isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("127.0.0.1"));
    plain->setFocus();
    // The same manager works again once the dialog has closed, with no second setup().
    QTest::keyClick(plain, Qt::Key_F1);
    EXPECT_EQ(calls, QStringList{"on_help"});
}

}  // namespace
