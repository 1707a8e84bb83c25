// The template dialog of File, Create, over small template packages of both
// protocols built in a scratch working folder: the template lines, the
// preselected protocol, hover selection with real pointer moves and the warnings.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <kvx/core/translate.hpp>
#include <kvx/packages/package_builders.hpp>
#include <kvx/packages/zip_archive.hpp>

#include "../packages/package_test_util.hpp"
#include "fake_shell.hpp"
#include "gui_test_support.hpp"
#include "pointer_test_support.hpp"
#include "qt_print.hpp"
#include "theme/theme.hpp"
#include "widgets/modal_window_manager.hpp"
#include "workspace/template_select_dialog.hpp"

using namespace kvx::gui;
using kvx::MessageKind;
using kvx::gui::test::FakeShell;

namespace {

const QStringList kIec104Lines = {"F21       (v.:2.0.5.x)", "VELT-F21-LONG(v.:1.2.3.1x)", "Реле      (v.:1.x)"};
const QStringList kIec61850Lines = {"VELT-F20  (v.:14.13.2.x) [CU ≤ 1.0.0.18]",
                                    "VELT-F20  (v.:14.13.2.x) [CU ≥ 1.0.0.19]"};

class TemplateSelectDialogTest : public ::testing::Test {
protected:
    // The language must be English because the tests compare English titles and button texts. The
    // old working folder is saved before the switch, so that TearDown can go back to it.
    void SetUp() override {
        kvx::set_language("EN");
        old_cwd = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(work.path().string()));
        // The sources are locals of SetUp: the tests read only the packages built from them, which
        // lie in the fixture's own folder.
        kvx::test::TempDir src104, src61850;
        src104.write("a.104", kvx::test::iec104_template("F21", "2.0.5.3"));
        src104.write("b.104", kvx::test::iec104_template("VELT-F21-LONG", "1.2.3.10"));
        src104.write("c.104", kvx::test::iec104_template("Реле", "1.0"));
        src61850.write("0E0D0200/INIT.CID", kvx::test::cid_with_nameplate("VELT-F20"));
        src61850.write("0E0D0201/INIT.CID", kvx::test::cid_with_nameplate("VELT-F20"));
        std::filesystem::create_directories(work.path() / "templates");
        kvx::build_templates_package(src104.path(), work.path() / "templates/iec104.pkg");
        kvx::build_61850_templates_package(src61850.path(), work.path() / "templates/iec61850.pkg");
    }
    // Runs before the fixture's members are destroyed, so the process has left the scratch folder
    // by the time that folder goes. The language is process-wide and would otherwise carry over
    // into the next test.
    void TearDown() override {
        QDir::setCurrent(old_cwd);
        kvx::set_language("UA");
    }

    // Row texts from top to bottom, so one comparison covers the count, the order and the wording.
    static QStringList lines(const TemplateSelectDialog& dialog) {
        QStringList out;
        for (int i = 0; i < dialog.list()->count(); ++i) out << dialog.list()->item(i)->text();
        return out;
    }
    // Matches the exact visible text, which depends on the language set in SetUp. Gives null when
    // no button has that text.
    static QPushButton* button(TemplateSelectDialog& dialog, const QString& text) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // Joins title and text as "title|text" in the order the shell recorded them. Comparing the
    // whole vector also proves that no further message of that kind was shown.
    std::vector<std::string> message_texts(MessageKind kind) const {
        std::vector<std::string> out;
        for (const auto& m : shell.fake.messages)
            if (m.kind == kind) out.push_back(m.title + "|" + m.text);
        return out;
    }

    kvx::test::TempDir work;
    QString old_cwd;
    FakeShell shell;
};

TEST_F(TemplateSelectDialogTest, PreselectsTheStoredProtocolAndListsItsTemplates) {
    struct Case {
        const char* stored;  // last_template_protocol_id in the settings
        const char* title;
        const char* id;
        QStringList lines;
    };
    const Case cases[] = {
        {nullptr, "IEC 61850", "iec61850", kIec61850Lines},  // first start: the settings' default
        {"iec104", "IEC 104", "iec104", kIec104Lines},
        {"iec61850", "IEC 61850", "iec61850", kIec61850Lines},
        {"dnp3", "IEC 104", "iec104", kIec104Lines},  // not offered: the first title
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each dialog writes its protocol back into the settings, so they start afresh here or one
        // case would decide the next.
        shell.fake.app_settings = kvx::AppSettings();
        if (c.stored) shell.fake.app_settings.last_template_protocol_id = c.stored;
        // The save counter runs on through the loop, hence the comparison with its value before
        // the dialog. One save is expected even when the stored protocol was already the right
        // one.
        const int saves = shell.fake.settings_saves;
        TemplateSelectDialog dialog(nullptr, shell);
        EXPECT_EQ(dialog.protocol_box()->currentText(), c.title);
        EXPECT_EQ(dialog.selected_protocol_id, std::optional<std::string>(c.id));
        EXPECT_EQ(lines(dialog), c.lines);
        EXPECT_EQ(dialog.list()->currentRow(), 0);
        // An id that is not offered is replaced in the settings: after the dnp3 case they hold
        // iec104.
        EXPECT_EQ(shell.fake.app_settings.last_template_protocol_id, c.id);
        EXPECT_EQ(shell.fake.settings_saves, saves + 1);
    }
    EXPECT_TRUE(shell.fake.messages.empty());
}

TEST_F(TemplateSelectDialogTest, ReturnTakesTheSelectedTemplate) {
    TemplateSelectDialog dialog(nullptr, shell);
    dialog.show();
    // Row 1 differs from the preselected row 0, so the minimum version checked below can only come
    // from the row chosen here.
    dialog.list()->setCurrentRow(1);
    QTest::keyClick(dialog.list(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selected_protocol_id, std::optional<std::string>("iec61850"));
    ASSERT_TRUE(dialog.selected_template);
    EXPECT_EQ(dialog.selected_template->value("commUnitMinVersion", ""), "1.0.0.19");
}

TEST_F(TemplateSelectDialogTest, SwitchingTheProtocolAndCancellingKeepsTheSwitchedProtocol) {
    TemplateSelectDialog dialog(nullptr, shell);
    dialog.show();
    QTest::keyClick(dialog.protocol_box(), Qt::Key_Up);  // IEC 61850 -> IEC 104
    EXPECT_EQ(lines(dialog), kIec104Lines);
    EXPECT_EQ(shell.fake.app_settings.last_template_protocol_id, "iec104");
    // One save came from the constructor, the second from the switch.
    EXPECT_EQ(shell.fake.settings_saves, 2);
    QTest::keyClick(dialog.list(), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The id was already set on construction, so cancelling has to clear it. The stored protocol
    // is not rolled back.
    EXPECT_FALSE(dialog.selected_protocol_id);
    EXPECT_FALSE(dialog.selected_template);
    EXPECT_EQ(shell.fake.app_settings.last_template_protocol_id, "iec104");
}

TEST_F(TemplateSelectDialogTest, RunOpensTheDialogOnTheModalStackAndAnswersTheChoice) {
    struct Case {
        Qt::Key key;
        bool chosen;
    };
    for (const Case c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Escape, false}}) {
        SCOPED_TRACE(c.chosen);
        // A QPointer turns null when its dialog is destroyed, which the last check of the loop
        // uses.
        QPointer<TemplateSelectDialog> shown;
        // Must be armed before run(), which does not return until the dialog is closed. The timer
        // fires inside the dialog's own event loop and presses the key there.
        QTimer::singleShot(50, [&] {
            shown = qobject_cast<TemplateSelectDialog*>(ModalWindowManager::top());
            if (shown) QTest::keyClick(shown->list(), c.key);
        });
        const auto choice = TemplateSelectDialog::run(nullptr, shell, {});
        ASSERT_TRUE(shown || !choice) << "the dialog was not the top modal window";
        EXPECT_EQ(choice.has_value(), c.chosen);
        if (choice) {
            EXPECT_EQ(choice->first, "iec61850");
            EXPECT_EQ(choice->second.value("commUnitMaxVersion", ""), "1.0.0.18");
        }
        // Handles waiting events first, so that cleanup left to the event loop is done before the
        // checks.
        test::pump();
        EXPECT_EQ(ModalWindowManager::top(), nullptr);
        EXPECT_TRUE(shown.isNull());  // destroyed once closed
    }
}

// A row under a resting pointer is selected after a second; moving on before
// that, or leaving the list, cancels it and gives the row its colours back.
TEST_F(TemplateSelectDialogTest, RestingThePointerOnARowSelectsItAfterOneSecond) {
    // The IEC 104 list has three rows, so rows 1 and 2 can be hovered while row 0 is the initial
    // selection.
    shell.fake.app_settings.last_template_protocol_id = "iec104";
    TemplateSelectDialog dialog(nullptr, shell);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QListWidget* list = dialog.list();
    auto row_centre = [list](int row) { return list->visualItemRect(list->item(row)).center(); };
    auto background = [list](int row) { return list->item(row)->background().color(); };

    // Every selection change with the time since the pointer came to rest on
    // row 1: timed this way, a slow machine cannot make the test fail.
    QElapsedTimer resting;
    std::vector<std::pair<int, qint64>> selections;
    // Connected after construction, so the preselection of row 0 is not among the recorded
    // changes.
    QObject::connect(list, &QListWidget::currentRowChanged,
                     [&](int row) { selections.emplace_back(row, resting.elapsed()); });
    // Hovering colours the row at once; only the selection has to wait.
    test::move_pointer(list->viewport(), row_centre(2));
    EXPECT_EQ(dialog.hover_index(), 2);
    EXPECT_EQ(background(2), theme_color("button_hover"));
    QTest::qWait(100);
    // Started just before the move, so the measured time cannot come out shorter than the real
    // rest on the row.
    resting.start();
    test::move_pointer(list->viewport(), row_centre(1));
    EXPECT_EQ(background(2), theme_color("panel"));
    EXPECT_EQ(list->item(2)->foreground().color(), theme_color("text"));
    EXPECT_EQ(background(1), theme_color("button_hover"));
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->currentRow() == 1; }, 5000));
    ASSERT_EQ(selections.size(), 1u);  // row 2 was left before its second was up
    // Not before its second: a coarse Qt timer may fire up to 5 % early.
    EXPECT_GE(selections[0].second, TemplateSelectDialog::kHoverSelectMs * 95 / 100);

    test::move_pointer(list->viewport(), row_centre(2));
    // The protocol box lies outside the list, so this is the case of leaving the list, not of
    // changing rows.
    test::move_pointer(dialog.protocol_box(), dialog.protocol_box()->rect().center());
    EXPECT_EQ(dialog.hover_index(), -1);
    EXPECT_EQ(background(2), theme_color("panel"));
    // Waits longer than the full hover time, so a timer still running for row 2 would have fired
    // and changed the selection.
    QTest::qWait(TemplateSelectDialog::kHoverSelectMs + 100);
    EXPECT_EQ(list->currentRow(), 1);
}

TEST_F(TemplateSelectDialogTest, MissingPackageShowsTheErrorAndOkWarnsToChooseATemplate) {
    // Removed before the dialog is built, because the constructor loads the list. The default
    // protocol is IEC 61850, so this is the package it looks for.
    std::filesystem::remove(work.path() / "templates/iec61850.pkg");
    TemplateSelectDialog dialog(nullptr, shell);
    dialog.show();
    EXPECT_EQ(message_texts(MessageKind::error),
              std::vector<std::string>{"Error|Failed to load templates: Файл пакета не знайдено: " +
                                       (work.path() / "templates/iec61850.pkg").string()});
    EXPECT_EQ(dialog.list()->count(), 0);
    // With no row to take, OK warns and leaves the dialog open.
    QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
    EXPECT_EQ(message_texts(MessageKind::warning), std::vector<std::string>{"Warning|Choose template device"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.selected_template);
}

TEST_F(TemplateSelectDialogTest, PackageWithoutTemplatesSaysSoAndOkWarns) {
    kvx::ZipWriter zip;
    // A readable package with an empty template list, unlike the missing file above: loading
    // succeeds and no error is expected in the list's place.
    zip.add("manifest.json", R"({"packageType": "iec104_templates", "templates": []})");
    kvx::write_file_atomic(work.path() / "templates/iec104.pkg", zip.finish());
    shell.fake.app_settings.last_template_protocol_id = "iec104";
    TemplateSelectDialog dialog(nullptr, shell);
    dialog.show();
    // The notice is itself a row of the list, so Return on it must be refused like an empty
    // choice.
    EXPECT_EQ(lines(dialog), QStringList{"No device templates available"});
    QTest::keyClick(dialog.list(), Qt::Key_Return);
    EXPECT_EQ(message_texts(MessageKind::warning), std::vector<std::string>{"Warning|Choose template device"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.selected_template);
}

}  // namespace
