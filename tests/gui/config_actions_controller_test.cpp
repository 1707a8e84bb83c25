// File commands: open, save, save as, quick save, export, the unsaved-changes
// guard and the recent list, against plug-ins that keep their text.
#include <gtest/gtest.h>

#include <filesystem>

#include <kvx/core/atomic_file.hpp>
#include <kvx/core/translate.hpp>

#include "actions/config_actions_controller.hpp"
#include "actions/recent_files_controller.hpp"
#include "actions/unsaved_changes_guard.hpp"
#include "fake_shell.hpp"

using namespace kvx;
using namespace kvx::gui;
using kvx::gui::test::FakeShell;
namespace fs = std::filesystem;

namespace {

// Runs the file commands against a FakeShell, which answers dialogs from queues and records log
// lines, dialogs, opened sections and menu rebuilds. A test usually opens a configuration in the
// shell with a protocol, text, path and dirty mark, queues the answers, calls one command, then
// compares the shell's state with the bytes on disk. Answers have to be queued before the command,
// which runs to its end before it returns; an empty queue acts as a cancelled dialog. The files
// are real ones, in a temporary folder that belongs to one test.
class ConfigActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Log lines and dialog titles are compared as English text, so the language has to be set
        // before a command runs.
        set_language("EN");
        // Process id plus test name keeps tests that run in parallel out of each other's folder,
        // for example kvx_actions_4711_GuardAnswers.
        dir = fs::temp_directory_path() / ("kvx_actions_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again after a run that died before TearDown; its old files
        // would be taken for results of this test. Removing a folder that does not exist is no
        // error.
        fs::remove_all(dir);
        fs::create_directories(dir / "Work");
    }
    // googletest also calls this after a failed ASSERT in the test body, so a failing test leaves
    // no folder behind.
    void TearDown() override { fs::remove_all(dir); }

    // The name may include the subfolder made in SetUp, as in "Work/a.CID". Returns the full path,
    // ready to be passed to a command.
    fs::path file(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        write_file_atomic(p, text);
        return p;
    }
    // Looks at the fixture's own shell; tests that build a local FakeShell have to ask that one
    // for its texts.
    std::vector<std::string> logged(LogLevel level) const { return shell.fake.texts(level); }

    fs::path dir;
    // googletest builds a new fixture object for each test, so logs, queues and counters start
    // fresh.
    FakeShell shell;
};

// The dialog answers Relay.CID and the file becomes relay.cid, while the folder Work keeps its
// capital: just the file name is lower-cased, not the whole path.
TEST_F(ConfigActionsTest, SaveAsLowerCasesTheNameAndPutsThePathFirstInTheRecentList) {
    shell.open("iec61850", "<SCL/>", std::nullopt, true);
    // An entry that is already there shows that the saved path goes in front of the list instead
    // of replacing it.
    shell.fake.app_settings.recent_config_files = {"/old.104"};
    shell.fake.file_answers.push_back(dir / "Work" / "Relay.CID");

    ASSERT_TRUE(ConfigActionsController::save_to_file(shell, std::nullopt, true));
    const fs::path written = dir / "Work" / "relay.cid";
    // On a case-sensitive file system this read fails if the file was written under the name as
    // chosen.
    EXPECT_EQ(read_file_bytes(written), "<SCL/>");
    EXPECT_EQ(shell.fake.app_settings.recent_config_files,
              (std::vector<std::string>{written.string(), "/old.104"}));
    EXPECT_FALSE(shell.fake.dirty);
    // After a save the shell belongs to the new file, so a later quick save goes there without a
    // dialog.
    EXPECT_EQ(shell.fake.file_path, written);
    EXPECT_EQ(shell.fake.source, "file");
    EXPECT_EQ(shell.fake.dialogs.at(0).title, "Save as");
    EXPECT_EQ(shell.fake.dialogs.at(0).default_extension, ".cid");
    EXPECT_EQ(logged(LogLevel::success), std::vector<std::string>{"Configuration file saved: " + written.string()});
    EXPECT_EQ(shell.menu_rebuilds, 1);
}

// The comparison minds the case: x.CID does not end in .cid and becomes x.CID.cid. An .icd name
// gets .cid added as well, although the open dialog accepts .icd files.
TEST_F(ConfigActionsTest, QuickSaveAppendsTheDefaultExtensionComparedExactly) {
    struct Case { const char* protocol; const char* name; const char* written; };
    for (const Case c : {Case{"iec61850", "x.icd", "x.icd.cid"}, Case{"iec61850", "x.CID", "x.CID.cid"},
                         Case{"iec61850", "y.cid", "y.cid"}, Case{"iec104", "site", "site.104"}}) {
        SCOPED_TRACE(c.name);
        // A new shell for each case, so that no path or dialog of the case before counts here.
        FakeShell s;
        s.open(c.protocol, "data", dir / c.name, true);
        ASSERT_TRUE(ConfigActionsController::quick_save_to_file(s));
        EXPECT_TRUE(s.fake.dialogs.empty());
        EXPECT_EQ(read_file_bytes(dir / c.written), "data");
        // The shell takes over the written name. It now ends in the default extension, so the next
        // quick save adds nothing more, as the y.cid case shows.
        EXPECT_EQ(s.fake.file_path, dir / c.written);
    }
}

// Covers two ways to fail: the plug-in refuses to save, and the write itself fails. Neither may
// touch the old file or clear the dirty mark, or the edits could be lost without a question.
TEST_F(ConfigActionsTest, RefusedOrFailedSaveLeavesTheExistingFileAndTheDirtyMark) {
    const fs::path target = file("keep.cid", "previous");
    shell.open("iec61850", "new", target, true);
    shell.plugin->refuse_save = true;
    EXPECT_FALSE(ConfigActionsController::quick_save_to_file(shell));
    EXPECT_TRUE(shell.fake.dirty);

    // A save into a folder that does not exist fails with one log line.
    shell.plugin->refuse_save = false;
    shell.fake.file_answers.push_back(dir / "missing" / "a.cid");
    EXPECT_FALSE(ConfigActionsController::save_to_file(shell, std::nullopt, true));
    // The count covers both attempts, so the refused quick save logged no error of its own.
    EXPECT_EQ(logged(LogLevel::error).size(), 1u);
    EXPECT_EQ(read_file_bytes(target), "previous");
    EXPECT_TRUE(shell.fake.dirty);
    EXPECT_TRUE(shell.fake.app_settings.recent_config_files.empty());
}

// No configuration was opened, so the check for data has to come before the file dialog.
TEST_F(ConfigActionsTest, SaveWithoutDataLogsAndAsksNothing) {
    EXPECT_FALSE(ConfigActionsController::quick_save_to_file(shell));
    EXPECT_EQ(logged(LogLevel::error), std::vector<std::string>{"No data for save to file"});
    EXPECT_TRUE(shell.fake.dialogs.empty());
}

// The upper-case .CID still selects the iec61850 plug-in, replacing the iec104 one that was open.
// Unlike a save, opening keeps the path's spelling.
TEST_F(ConfigActionsTest, OpeningAFileSwitchesThePluginOpensItsSectionAndMarksClean) {
    const fs::path path = file("Work/a.CID", "<SCL/>");
    shell.open("iec104", "old", dir / "old.104", false);
    ConfigActionsController::load_from_path(shell, path);
    ASSERT_EQ(shell.plugin->protocol_id(), "iec61850");
    EXPECT_EQ(shell.plugin->data, "<SCL/>");
    EXPECT_EQ(shell.opened_sections, std::vector<std::string>{"device_info"});
    EXPECT_EQ(shell.fake.file_path, path);
    EXPECT_EQ(shell.fake.app_settings.recent_config_files.front(), path.string());
    EXPECT_EQ(logged(LogLevel::success), std::vector<std::string>{"Config file loaded: " + path.string()});
}

TEST_F(ConfigActionsTest, DamagedFileLogsTheReasonAndKeepsTheOpenConfiguration) {
    const fs::path damaged = file("bad.cid", "damaged <SCL");
    shell.open("iec61850", "mine", dir / "mine.cid", true);
    // The list starts with the open file, so a size of 1 afterwards means that the damaged file
    // was not added.
    shell.fake.app_settings.recent_config_files = {(dir / "mine.cid").string()};
    ConfigActionsController::load_from_path(shell, damaged);
    EXPECT_EQ(logged(LogLevel::error),
              std::vector<std::string>{"Invalid or damaged config file: line 1: not well-formed"});
    EXPECT_EQ(shell.plugin->data, "mine");
    EXPECT_TRUE(shell.fake.dirty);
    EXPECT_EQ(shell.fake.file_path, dir / "mine.cid");
    EXPECT_EQ(shell.fake.app_settings.recent_config_files.size(), 1u);
    EXPECT_TRUE(shell.opened_sections.empty());
}

// A .cid file needs the iec61850 plug-in while iec104 is open. The text has to be tested before
// the switch, because switching first would already have thrown "mine" away.
TEST_F(ConfigActionsTest, ADamagedFileOfTheOtherProtocolKeepsTheOpenConfigurationAndItsPlugin) {
    shell.open("iec104", "mine", dir / "mine.104", true);
    // Drops whatever open() recorded, so the check below speaks of load_from_path alone.
    shell.protocol_switches.clear();
    ConfigActionsController::load_from_path(shell, file("bad.cid", "damaged <SCL"));
    EXPECT_EQ(logged(LogLevel::error),
              std::vector<std::string>{"Invalid or damaged config file: line 1: not well-formed"});
    ASSERT_EQ(shell.plugin->protocol_id(), "iec104");
    EXPECT_EQ(shell.plugin->data, "mine");
    // Stricter than the protocol check above: switching over and back would end on iec104 too, but
    // leave entries here.
    EXPECT_TRUE(shell.protocol_switches.empty());
    EXPECT_TRUE(shell.fake.dirty);
    EXPECT_EQ(shell.fake.file_path, dir / "mine.104");
    EXPECT_TRUE(shell.opened_sections.empty());
}

TEST_F(ConfigActionsTest, MissingRecentFileIsDroppedAndTheMenuRebuilt) {
    const std::string gone = (dir / "gone.104").string();
    shell.open("iec104", "mine", std::nullopt, true);
    shell.fake.app_settings.recent_config_files = {"/x.cid", gone};
    ConfigActionsController::load_from_path(shell, gone);
    EXPECT_EQ(logged(LogLevel::warning), std::vector<std::string>{"Recent config file is missing: " + gone});
    EXPECT_EQ(shell.fake.app_settings.recent_config_files, std::vector<std::string>{"/x.cid"});
    EXPECT_EQ(shell.menu_rebuilds, 1);
    EXPECT_EQ(shell.plugin->data, "mine");
}

TEST_F(ConfigActionsTest, UnknownExtensionIsAnError) {
    ConfigActionsController::load_from_path(shell, file("notes.xml", "x"));
    EXPECT_EQ(logged(LogLevel::error), std::vector<std::string>{"Unknown config file type"});
    EXPECT_EQ(shell.plugin, nullptr);
}

TEST_F(ConfigActionsTest, OpenDialogStartsAtTheLastFileAndCancellingIsLogged) {
    const fs::path last = file("Work/last.cid", "x");
    shell.fake.app_settings.recent_config_files = {last.string()};
    // No file answer is queued, so the dialog is recorded and then counts as cancelled.
    ConfigActionsController::load_from_file(shell);
    ASSERT_EQ(shell.fake.dialogs.size(), 1u);
    EXPECT_EQ(shell.fake.dialogs[0].title, "Select config file");
    EXPECT_EQ(shell.fake.dialogs[0].initial_name, last.string());
    EXPECT_EQ(shell.fake.dialogs[0].filetypes.front().pattern, "*.104 *.cid *.icd *.iid");
    EXPECT_EQ(logged(LogLevel::info), std::vector<std::string>{"File loading cancelled"});
}

// goes_on tells whether the caller may replace the configuration, saved whether the edited text
// reached the disk. The last case matters most: after "yes" with a refused save the guard has to
// stop the caller, or the edits would be lost.
TEST_F(ConfigActionsTest, GuardAnswers) {
    struct Case { Answer answer; bool refuse; bool goes_on; bool saved; };
    for (const Case c : {Case{Answer::cancel, false, false, false}, Case{Answer::no, false, true, false},
                         Case{Answer::yes, false, true, true}, Case{Answer::yes, true, false, false}}) {
        // The two "yes" cases differ by one in this number, which tells them apart in a failure
        // message.
        SCOPED_TRACE(static_cast<int>(c.answer) * 10 + c.refuse);
        FakeShell s;
        // Written anew for each case, because the successful "yes" leaves "edited" in the file and
        // the refused save after it expects "disk".
        const fs::path path = file("g.cid", "disk");
        s.open("iec61850", "edited", path, true);
        s.plugin->refuse_save = c.refuse;
        s.fake.yes_no_cancel_answers.push_back(c.answer);
        EXPECT_EQ(UnsavedChangesGuard::confirm_continue(s), c.goes_on);
        EXPECT_EQ(s.fake.questions.at(0).title, "Unsaved changes");
        EXPECT_EQ(read_file_bytes(path), c.saved ? "edited" : "disk");
        // "No" leaves the mark set, since the command that follows may still be cancelled and the
        // old edits stay open.
        EXPECT_EQ(s.fake.dirty, !c.saved);
    }
}

TEST_F(ConfigActionsTest, GuardNoThenCancelledDialogKeepsTheOldConfigurationDirty) {
    shell.open("iec61850", "edited", dir / "old.cid", true);
    shell.fake.yes_no_cancel_answers.push_back(Answer::no);
    ConfigActionsController::load_from_file(shell);
    EXPECT_EQ(shell.plugin->data, "edited");
    EXPECT_TRUE(shell.fake.dirty);
    EXPECT_EQ(shell.fake.file_path, dir / "old.cid");
}

TEST_F(ConfigActionsTest, CleanConfigurationIsNotAskedAbout) {
    shell.open("iec61850", "x", std::nullopt, false);
    EXPECT_TRUE(UnsavedChangesGuard::confirm_continue(shell));
    EXPECT_TRUE(shell.fake.questions.empty());
}

// Takes the outcomes in turn: no data, a format the protocol lacks, a cancelled dialog, and a
// finished export.
TEST_F(ConfigActionsTest, ExportRules) {
    ConfigActionsController::export_config(shell, "docx");
    EXPECT_EQ(logged(LogLevel::error), std::vector<std::string>{"No data for export"});

    shell.open("iec61850", "x", dir / "a.cid", true);
    ConfigActionsController::export_config(shell, "xlsx");
    EXPECT_EQ(logged(LogLevel::warning),
              std::vector<std::string>{"IEC 61850 does not support export format xlsx"});

    // A second shell, because the first one already holds a warning and the texts are compared as
    // whole lists.
    FakeShell s;
    s.open("iec104", "table", dir / "a.104", true);
    ConfigActionsController::export_config(s, "xlsx");
    EXPECT_EQ(s.fake.texts(LogLevel::warning), std::vector<std::string>{"Export cancelled"});
    s.fake.file_answers.push_back(dir / "Out.XLSX");
    ConfigActionsController::export_config(s, "xlsx");
    // The name stays Out.XLSX: an export neither lower-cases it, as "Save as" does, nor adds a
    // second extension.
    EXPECT_EQ(read_file_bytes(dir / "Out.XLSX"), "export:table");
    EXPECT_EQ(s.fake.dialogs.back().default_extension, ".xlsx");
    // An export is a copy, not a save: the dirty mark, the file path and the recent list stay as
    // they were.
    EXPECT_TRUE(s.fake.dirty);
    EXPECT_EQ(s.fake.file_path, dir / "a.104");
    EXPECT_TRUE(s.fake.app_settings.recent_config_files.empty());
    ASSERT_EQ(s.fake.texts(LogLevel::success).size(), 1u);
    EXPECT_NE(s.fake.texts(LogLevel::success)[0].find((dir / "Out.XLSX").string()), std::string::npos);
}

TEST_F(ConfigActionsTest, TemplateCreatesAConfigurationThatBelongsToNoFile) {
    shell.open("iec104", "old", dir / "old.104", false);
    shell.next_template = ShellHost::TemplateChoice{"iec61850", {{"model", "F21"}, {"fwDevice", "2.0.5.3"}}};
    ConfigActionsController::load_from_template(shell);
    ASSERT_EQ(shell.template_requests.size(), 1u);
    EXPECT_EQ(shell.template_requests[0], ProtocolRegistry::template_choices());
    EXPECT_EQ(shell.plugin->protocol_id(), "iec61850");
    EXPECT_EQ(shell.plugin->data, "template:F21");
    EXPECT_EQ(logged(LogLevel::success), std::vector<std::string>{"Template loaded: F21 (ver.: 2.0.5.3)"});
    EXPECT_EQ(shell.opened_sections, std::vector<std::string>{"device_info"});
    // A quick save now asks for a file instead of overwriting old.104.
    EXPECT_EQ(shell.fake.file_path, std::nullopt);
    // False because no file answer is queued: the quick save opened its dialog and that was
    // cancelled.
    EXPECT_FALSE(ConfigActionsController::quick_save_to_file(shell));
    EXPECT_EQ(shell.fake.dialogs.size(), 1u);
}

TEST_F(ConfigActionsTest, TemplateFailuresAndCancelling) {
    ConfigActionsController::load_from_template(shell);  // dialog cancelled
    // Cancelling the template choice logs nothing, while cancelling the open dialog leaves an info
    // line.
    EXPECT_TRUE(shell.fake.lines.empty());
    EXPECT_EQ(shell.plugin, nullptr);

    // The "broken" entry makes loading this template fail.
    shell.next_template = ShellHost::TemplateChoice{"iec104", {{"model", "X"}, {"broken", true}}};
    ConfigActionsController::load_from_template(shell);
    EXPECT_EQ(logged(LogLevel::error),
              std::vector<std::string>{"Не вдалося завантажити шаблон: Шаблон пошкоджений або змінений: t.cid"});
    EXPECT_TRUE(shell.opened_sections.empty());
}

// With a limit of 2 the list goes a, then b a, then a b, since adding /a.cid again moves it
// instead of doubling it. Adding /c.cid gives c a, and /b.cid drops off the end.
TEST_F(ConfigActionsTest, RecentListMovesToFrontAndKeepsItsLimit) {
    AppSettings settings;
    settings.recent_config_files_limit = 2;
    RecentFilesController::add(settings, "/a.cid");
    RecentFilesController::add(settings, "/b.cid");
    RecentFilesController::add(settings, "/a.cid");
    EXPECT_EQ(RecentFilesController::get(settings), (std::vector<std::string>{"/a.cid", "/b.cid"}));
    RecentFilesController::add(settings, "/c.cid");
    EXPECT_EQ(RecentFilesController::get(settings), (std::vector<std::string>{"/c.cid", "/a.cid"}));
}

}  // namespace
