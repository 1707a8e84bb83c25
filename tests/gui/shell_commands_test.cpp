// Commands of the main window as the user meets them: Ctrl+O starts at the
// most recent file, Qt's own dialog texts follow the program's language, and a
// command not built yet says so in that language.
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "app/shell_parts.hpp"
#include "theme/theme.hpp"
#include "widgets/language.hpp"
#include "widgets/log_frame.hpp"

#include "gui_test_support.hpp"

#include <kvx/core/translate.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace kvx::gui {
namespace {

struct SeenDialog {
    QString folder;
    QStringList selected;
    QString look_in;
};

struct ShellCommandsTest : ::testing::Test {
    QTemporaryDir dir;
    AppSettings settings;
    std::unique_ptr<AppWindow> master;
    MainFrame* frame = nullptr;

    void SetUp() override {
        test::use_source_resources();
        apply_language("UA");
    }
    void TearDown() override {
        master.reset();
        apply_language("UA");
    }
    void start() {
        master = std::make_unique<AppWindow>();
        master->resize(1300, 850);
        frame = new MainFrame(master.get(), settings, [] {}, false);
        master->show();
        master->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(master.get()));
    }
    /// Presses Ctrl+O in the main window, notes the open dialog and cancels it.
    SeenDialog press_ctrl_o() {
        SeenDialog seen;
        QTimer::singleShot(100, [&seen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen.folder = dialog->directory().absolutePath();
            seen.selected = dialog->selectedFiles();
            seen.look_in = dialog->labelText(QFileDialog::LookIn);
            dialog->reject();
        });
        QTest::keyClick(master.get(), Qt::Key_O, Qt::ControlModifier);
        test::pump(20);
        return seen;
    }
};

TEST_F(ShellCommandsTest, CtrlOStartsAtTheMostRecentFile) {
    const QString file = dir.filePath("relay.cid");
    QFile(file).open(QIODevice::WriteOnly);
    settings.recent_config_files = {file.toStdString(), "/nowhere/other.cid"};
    start();
    const SeenDialog seen = press_ctrl_o();
    EXPECT_EQ(seen.folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(seen.selected, QStringList{file});
    EXPECT_TRUE(frame->log_frame->text().contains(QString::fromStdString(kvx::tr("File loading cancelled"))));
}

TEST_F(ShellCommandsTest, QtDialogTextsFollowTheProgramLanguage) {
    start();
    const SeenDialog ukrainian = press_ctrl_o();
    ASSERT_FALSE(ukrainian.look_in.isEmpty()) << "no open dialog";
    EXPECT_NE(ukrainian.look_in, "Look in:");
    frame->lang_mode = "EN";
    frame->on_mode_lang();
    EXPECT_EQ(press_ctrl_o().look_in, "Look in:");
    frame->lang_mode = "UA";
    frame->on_mode_lang();
    EXPECT_EQ(press_ctrl_o().look_in, ukrainian.look_in);
}

// A command not built yet says so in the program's language and never shows
// the name it has in the code.
TEST_F(ShellCommandsTest, CommandsNotBuiltYetSaySoInTheProgramLanguage) {
    start();
    for (const char* lang : {"UA", "EN"}) {
        SCOPED_TRACE(lang);
        frame->lang_mode = lang;
        frame->on_mode_lang();
        frame->log_frame->clear();
        frame->shell->run("on_command_not_built");
        const QString text = frame->log_frame->text();
        EXPECT_TRUE(text.contains(QString::fromStdString(kvx::tr("Function will be implemented later")))) << text.toStdString();
        EXPECT_FALSE(text.contains("on_command_not_built")) << text.toStdString();
    }
}

}  // namespace
}  // namespace kvx::gui
