/*
 * Checks address text handling, first as plain functions and then through a combo box driven by
 * real key and mouse events. Typed text is normalised, checked as IPv4 and, on commit, put at the
 * front of a short history; a change callback and an Enter action report to the caller. The
 * keyboard tests share a small window whose focus must be settled before keys are sent. The last
 * test follows a typed address through the main window's shutdown into settings.json, so it runs
 * in a temporary working directory.
 */
#include "app/app_window.hpp"
#include "app/entry.hpp"
#include "app/main_frame.hpp"
#include "theme/theme.hpp"
#include "widgets/ip_combo_box.hpp"

#include "gui_test_support.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>

namespace kvx::gui {
namespace {

TEST(IPComboBox, Normalisation) {
    const std::pair<QString, QString> cases[] = {
        {"192,168,0,1", "192.168.0.1"},   {"19216801", "192.168.0.1"},  {"1921681100", "192.168.110.0"},
        {"10001", "10.0.0.1"},            {"192.168.0.010", "192.168.0.10"}, {"192.168.1", "192.168.1"},
        {" 1.2.3.4.5 ", "1.2.3.4"},       {"", ""},                      {"abc", ""},
        {"999999999999", "999999999999"}};  // no split fits: left as typed
    for (const auto& [typed, expected] : cases) EXPECT_EQ(normalize_ip(typed), expected) << typed.toStdString();
    // Validity is a separate question from normalising: "192.168.1" passes through normalize_ip
    // unchanged, yet with three octets it is no address.
    EXPECT_TRUE(is_valid_ipv4("0.0.0.0"));
    EXPECT_FALSE(is_valid_ipv4("300.1.1.1"));
    EXPECT_FALSE(is_valid_ipv4("192.168.1"));
}

TEST(IPComboBox, HistoryIsCutAndStartsTheText) {
    IPComboBox box(nullptr, QStringList{"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4", "5.5.5.5", "6.6.6.6", "7.7.7.7"});
    // The default limit is five, so the last two of the seven addresses are dropped. The first one
    // left becomes the text.
    EXPECT_EQ(box.get_history(), (QStringList{"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4", "5.5.5.5"}));
    EXPECT_EQ(box.count(), 5);
    EXPECT_EQ(box.get(), "1.1.1.1");
    IPComboBox empty(nullptr);
    // With no history given, the list holds one placeholder address instead of being empty.
    EXPECT_EQ(empty.get_history(), QStringList{"0.0.0.0"});
}

TEST(IPComboBox, CommitMovesToFrontWithoutDuplicatesAndTracksChanges) {
    QStringList changes;
    IPComboBox box(nullptr, QStringList{"1.1.1.1", "2.2.2.2"}, 5, 15,
                   [&](const QString& now, const QString& old) { changes << old + ">" + now; });
    box.set("2-2-2-2");
    ASSERT_TRUE(box.commit());
    EXPECT_EQ(box.get(), "2.2.2.2");
    EXPECT_EQ(box.get_history(), (QStringList{"2.2.2.2", "1.1.1.1"}));
    EXPECT_TRUE(box.is_changed());
    EXPECT_EQ(changes, QStringList{"1.1.1.1>2.2.2.2"});
    // Committing the same address again succeeds but is no change: is_changed() describes the
    // latest commit, and the callback stays at one call.
    ASSERT_TRUE(box.commit());
    EXPECT_FALSE(box.is_changed());
    EXPECT_EQ(changes.size(), 1);
}

TEST(IPComboBox, InvalidTextShowsTheErrorStyleAndIsNotRemembered) {
    IPComboBox box(nullptr, QStringList{"1.1.1.1"});
    // The error style appears as soon as the text is set, before any commit. The failed commit
    // then leaves both the wrong text and the history as they were.
    box.set("300.1.1.1");
    EXPECT_TRUE(box.is_invalid_shown());
    EXPECT_EQ(style_name(&box), "Ip.Error.TCombobox");
    EXPECT_FALSE(box.commit());
    EXPECT_EQ(box.get(), "300.1.1.1");
    EXPECT_TRUE(box.is_invalid_shown());
    EXPECT_EQ(box.get_history(), QStringList{"1.1.1.1"});
    box.set("0.0.0.0");
    EXPECT_FALSE(box.is_invalid_shown());
    EXPECT_EQ(style_name(&box), "Ip.Normal.TCombobox");
    // An empty field is not marked as an error.
    box.set("");
    EXPECT_FALSE(box.is_invalid_shown());
}

/// A window with the address field and a second field after it, active, with the
/// keyboard focus in the address field: keys go where the platform sends them.
struct FocusedField {
    // EXPECT is used here because the ASSERT macros return from the function, which a constructor
    // does not allow. The box is cleared last, so typed digits do not join the initial 1.1.1.1.
    // Both widgets are children of the window and go with it.
    explicit FocusedField(std::function<void()> on_enter = {}) {
        auto* layout = new QVBoxLayout(&window);
        box = new IPComboBox(&window, QStringList{"1.1.1.1"}, 5, 15, {}, std::move(on_enter));
        next = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus(Qt::OtherFocusReason);
        box->lineEdit()->clear();
    }
    /// Types into whatever holds the focus.
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    // Looks up the focus widget on each call, so a key sent after Tab reaches the next field.
    static void key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    QWidget window;
    IPComboBox* box = nullptr;
    QLineEdit* next = nullptr;
};

TEST(IPComboBox, TypedAddressIsCommittedByReturnTabAndLeavingTheField) {
    enum class Leave { Return, Tab, Click };
    for (const Leave leave : {Leave::Return, Leave::Tab, Leave::Click}) {
        SCOPED_TRACE(static_cast<int>(leave));
        FocusedField field;
        field.type("19216801");
        if (leave == Leave::Return) field.key(Qt::Key_Return);
        else if (leave == Leave::Tab) field.key(Qt::Key_Tab);
        else QTest::mouseClick(field.next, Qt::LeftButton);
        test::pump(10);
        EXPECT_EQ(field.box->get(), "192.168.0.1");
        EXPECT_EQ(field.box->get_history(), (QStringList{"192.168.0.1", "1.1.1.1"}));
        EXPECT_TRUE(field.box->is_changed());
        // Tab and the click move the focus to the second field; Return commits and leaves the
        // focus where it was.
        EXPECT_EQ(field.next->hasFocus(), leave != Leave::Return);
    }
}

TEST(IPComboBox, EnterStartsTheActionOncePer800Ms) {
    int actions = 0;
    FocusedField field([&] { ++actions; });
    field.type("10.0.0.5");
    // Three quick presses fall within one lock period, so the first one runs the action and the
    // other two do not.
    for (int i = 0; i < 3; ++i) field.key(Qt::Key_Return);
    test::pump(20);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(field.box->get_history().first(), "10.0.0.5");
    // Waits out the whole lock, after which Return works again without new typing.
    test::pump(IPComboBox::kEnterLockMs);
    field.key(Qt::Key_Return);
    test::pump(20);
    EXPECT_EQ(actions, 2);
}

// The toolbar's field: what the user commits is what the settings file keeps.
TEST(IPComboBox, ToolbarAddressIsStoredOnExit) {
    test::use_source_resources();
    QTemporaryDir dir;
    const QString old_cwd = QDir::currentPath();
    // The settings file is named by a relative path, so the working directory decides where it is
    // written and read.
    QDir::setCurrent(dir.path());
    AppSettings settings;
    settings.ip_address = {"1.1.1.1"};
    AppWindow master;
    auto* frame = new MainFrame(&master, settings, [] {}, false);
    master.show();
    master.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&master));
    frame->ip_widget->setFocus(Qt::OtherFocusReason);
    // Typing replaces selected text; without the selection the digits would be added to the stored
    // address.
    frame->ip_widget->lineEdit()->selectAll();
    FocusedField::type("10,0,0,7");
    FocusedField::key(Qt::Key_Tab);
    EXPECT_EQ(frame->ip_widget->get(), "10.0.0.7");
    EXPECT_TRUE(shutdown_application(*frame));
    EXPECT_EQ(AppSettings::load("settings.json").ip_address, (std::vector<std::string>{"10.0.0.7", "1.1.1.1"}));
    // Goes back before the temporary folder is removed, and so that later tests find their
    // relative paths.
    QDir::setCurrent(old_cwd);
}

}  // namespace
}  // namespace kvx::gui
