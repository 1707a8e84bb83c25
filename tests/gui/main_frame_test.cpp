/*
 * Builds the main window afresh for each test and checks what its frame does to the title, the
 * log, the protocol, the language, the theme and the settings. The frame changes the settings
 * object it was given, and shutdown writes that object to settings.json, so tests look at the
 * object, the saved file or both. Language, theme and working directory are shared by the whole
 * process and have to be put back after use. Dialogs are answered by a timer, since running one
 * blocks the caller.
 */
#include "app/app_window.hpp"
#include "app/entry.hpp"
#include "app/main_frame.hpp"
#include "dialogs/settings_dialog.hpp"
#include "theme/theme.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/modal_window_manager.hpp"
#include "widgets/tool_tip.hpp"

#include "gui_test_support.hpp"

#include <kvx/core/translate.hpp>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLabel>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>

#include <memory>

namespace kvx::gui {
namespace {

// Holds the bare title that each expected window title begins with.
const QString kBase = "VELT Korvex Tool ver. 2.0.10";

// The settings are declared before the window and so destroyed after it, which matters because the
// frame works on them by reference.
struct MainFrameTest : ::testing::Test {
    AppSettings settings;
    std::unique_ptr<AppWindow> master;
    MainFrame* frame = nullptr;

    void SetUp() override {
        test::use_source_resources();
        kvx::set_language("UA");
        master = std::make_unique<AppWindow>();
        master->setWindowTitle(kBase);
        master->resize(1300, 850);
        // The window is the frame's parent and owns it; the plain pointer is valid only as long as
        // that window lives.
        frame = new MainFrame(master.get(), settings, [] {}, false);
    }
    void TearDown() override {
        // The window goes first, so no widget is left to react when the global language and theme
        // are put back.
        master.reset();
        kvx::set_language("UA");
        set_theme("light");
    }
};

TEST_F(MainFrameTest, TitleFollowsFileAndDirtyMark) {
    EXPECT_EQ(master->windowTitle(), kBase);
    // Only the file name enters the title, not its folder: /cfg/relay.cid shows as relay.cid.
    frame->mark_config_clean("file", std::filesystem::path("/cfg/relay.cid"));
    EXPECT_EQ(master->windowTitle(), kBase + " - relay.cid");
    frame->mark_config_dirty();
    EXPECT_EQ(master->windowTitle(), kBase + " -  relay.cid ***");
    EXPECT_TRUE(frame->config_dirty());
    // A configuration from the device has no file: the bare title, dirty or not.
    frame->mark_config_clean("device");
    frame->mark_config_dirty();
    EXPECT_EQ(master->windowTitle(), kBase);
    EXPECT_EQ(frame->config_source(), std::optional<std::string>("device"));
    // Called without arguments, it forgets the source as well as the dirty mark.
    frame->mark_config_clean();
    EXPECT_FALSE(frame->config_source());
    EXPECT_FALSE(frame->config_dirty());
}

TEST_F(MainFrameTest, LogSashStartsAtNinetyPercent) {
    master->show();
    // The splitter has its real height only once the window is shown and laid out, so the sizes
    // are read after a pause.
    test::pump(150);
    const QList<int> sizes = frame->paned->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // Allows one pixel for rounding: a height of 805 gives 724.5, cut to 724.
    EXPECT_NEAR(sizes[0], static_cast<int>(frame->paned->height() * 0.9), 1);
}

// Without an installed executable the program folder is the working directory.
TEST_F(MainFrameTest, TemplateCheckWritesOneLogLine) {
    QTemporaryDir dir;
    const QString old_cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    struct Case {
        QStringList files;
        QStringList folders;
        QString expected;
    };
    // The expected texts go through the same translation as the log, so the test holds for the
    // language set in SetUp.
    const QString incomplete = QString::fromStdString(kvx::tr("Incomplete templates package"));
    const Case cases[] = {
        {{}, {}, incomplete + " (templates/). "},
        {{}, {"templates"}, incomplete + " (iec104.pkg, iec61850.pkg). "},
        {{"templates/iec104.pkg"}, {"templates/iec61850.pkg"}, incomplete + " (iec61850.pkg). "},  // a folder is no package
        {{"templates/iec104.pkg", "templates/iec61850.pkg"}, {}, QString::fromStdString(kvx::tr("Templates package verified"))},
    };
    for (const Case& c : cases) {
        // Starts each case without a templates folder, so that files from the case before cannot
        // satisfy the next one.
        QDir(dir.path() + "/templates").removeRecursively();
        for (const QString& d : c.folders) QDir().mkpath(d);
        for (const QString& f : c.files) {
            // Opening a file for writing does not create its folder, so the parent is made first.
            // An empty file is enough for the check.
            QDir().mkpath(QFileInfo(f).path());
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Cleared for every case, because the newline count below must cover just this one check.
        frame->log_frame->clear();
        frame->check_templates_on_startup();
        const QString text = frame->log_frame->text();
        EXPECT_EQ(text.count('\n'), 1);
        EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
    }
    QDir::setCurrent(old_cwd);
}

// A failed choice throws with the unknown id in the message and leaves no protocol set. Choosing
// the current id again must keep the same object, which is why the pointers are compared, not just
// the ids.
TEST_F(MainFrameTest, UnknownProtocolFailsAndKeepsState) {
    try {
        frame->set_protocol("modbus");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unknown protocol: modbus");
    }
    EXPECT_EQ(frame->protocol(), nullptr);
    frame->set_protocol("iec104");
    kvx::BaseProtocol* first = frame->protocol();
    ASSERT_NE(first, nullptr);
    frame->set_protocol("iec104");
    EXPECT_EQ(frame->protocol(), first);  // the same id keeps the plug-in
    frame->set_protocol("iec61850");
    EXPECT_EQ(frame->current_protocol_id, std::optional<std::string>("iec61850"));
}

TEST_F(MainFrameTest, LanguageChangeRetranslatesKeyedWidgets) {
    auto* label = new QLabel(frame);
    // Widgets are found by these properties: lang_key names the text of the widget itself,
    // tooltip_key that of its tool tip. In English the shown text equals the key.
    label->setProperty("lang_key", "Close config");
    auto* tip = new ToolTip(label, "");
    label->setProperty("tooltip_key", "Clear log");
    frame->lang_mode = "EN";
    frame->on_mode_lang();
    EXPECT_EQ(label->text(), "Close config");
    EXPECT_EQ(tip->text(), "Clear log");
    EXPECT_EQ(settings.language, "EN");
    frame->lang_mode = "UA";
    frame->on_mode_lang();
    EXPECT_EQ(label->text(), QString::fromStdString(kvx::tr("Close config")));
    // Comparing with tr() alone would also pass if the key had no translation, so the text must
    // differ from the key too.
    EXPECT_NE(label->text(), "Close config");
    // An unknown language code is not stored; the settings keep the last valid one, UA.
    frame->lang_mode = "DE";
    frame->on_mode_lang();
    EXPECT_EQ(settings.language, "UA");
}

TEST_F(MainFrameTest, ThemeChangeStoresTheThemeAndRecolours) {
    frame->change_theme("dark");
    EXPECT_TRUE(is_dark_theme());
    EXPECT_EQ(settings.style, "dark");
    EXPECT_EQ(frame->theme_mode, "dark");
    frame->update_settings_from_app();
    EXPECT_EQ(settings.style, "dark");
    // Searching backwards from index 0 can match only at the start, so this is a prefix test. The
    // size comes from SetUp, while the offsets after the plus sign depend on the window system.
    EXPECT_EQ(settings.position.rfind("1300x850+", 0), 0u) << settings.position;
}

// A window that starts in the dark theme draws its toolbar icons in the dark
// theme's icon colour (and the disabled ones in its disabled colour).
TEST_F(MainFrameTest, StartingInTheDarkThemeDrawsIconsInItsColours) {
    // The window made by SetUp is light, so it is replaced. The style must be in the settings
    // before the new frame is built, as the test is about the first drawing, not about a later
    // theme change.
    master.reset();
    settings.style = "dark";
    master = std::make_unique<AppWindow>();
    frame = new MainFrame(master.get(), settings, [] {}, false);
    struct Case {
        const char* button;
        QIcon::Mode mode;
        const char* colour;
    };
    for (const Case& c : {Case{"Check", QIcon::Normal, "icon"}, Case{"Download", QIcon::Disabled, "disabled_fg"}}) {
        SCOPED_TRACE(c.button);
        const QImage image = frame->FTP_buttons.at(c.button)->icon().pixmap(QSize(25, 25), c.mode).toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Skips the smoothed edges, whose partly transparent pixels need not carry the
                // exact theme colour.
                if (image.pixelColor(x, y).alpha() < 255) continue;
                ++opaque;
                EXPECT_EQ(image.pixelColor(x, y).rgb(), theme_color(c.colour).rgb());
            }
        // Without a minimum count, an empty icon would pass, since the loop would have compared
        // nothing.
        EXPECT_GT(opaque, 20);
    }
}

TEST_F(MainFrameTest, ShutdownWritesTheSettingsAndClosesTheWindow) {
    QTemporaryDir dir;
    const QString old_cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    master->show();
    frame->change_theme("dark");
    frame->lang_mode = "EN";
    frame->on_mode_lang();
    EXPECT_TRUE(shutdown_application(*frame));
    EXPECT_FALSE(master->isVisible());
    // Reads the file back into a new object, so the checks prove what was written and not what is
    // still in memory.
    const AppSettings saved = AppSettings::load("settings.json");
    EXPECT_EQ(saved.style, "dark");
    EXPECT_EQ(saved.language, "EN");
    EXPECT_EQ(saved.position.rfind("1300x850+", 0), 0u) << saved.position;
    QDir::setCurrent(old_cwd);
}

// The settings dialog stores through the settings' own rules.
TEST_F(MainFrameTest, SettingsDialogRestoresDefaultsAndClampsCounts) {
    settings.upload_after_action = "no_reboot";
    settings.recent_config_files = {"a", "b", "c"};
    auto* dialog = new SettingsDialog(frame, settings);
    // In this box index 2 stands for "no_reboot" and index 1 for "reboot", the default that is
    // restored below.
    EXPECT_EQ(dialog->upload_action_box()->currentIndex(), 2);
    // run() blocks in its own event loop, so the user's steps are queued before it and carried out
    // while the dialog is open.
    QTimer::singleShot(20, [dialog] {
        dialog->recent_files_box()->setValue(1);
        // Changes the fields of the open dialog, replacing the 1 just entered. The 2 set
        // afterwards is therefore what OK stores.
        dialog->restore_defaults();
        EXPECT_EQ(dialog->recent_ips_box()->value(), 5);
        EXPECT_EQ(dialog->upload_action_box()->currentIndex(), 1);
        dialog->recent_files_box()->setValue(2);
        dialog->on_ok();
    });
    EXPECT_TRUE(dialog->run());
    EXPECT_EQ(settings.upload_after_action, "reboot");
    EXPECT_EQ(settings.recent_config_files_limit, 2);
    // Lowering the limit also shortens the list already stored, here from three files to two.
    EXPECT_EQ(settings.recent_config_files.size(), 2u);

    auto* cancelled = new SettingsDialog(frame, settings);
    QTimer::singleShot(20, [cancelled] {
        cancelled->recent_files_box()->setValue(40);
        // Escape ends the dialog with false, and the 40 entered before it never reaches the
        // settings.
        QTest::keyClick(cancelled, Qt::Key_Escape);
    });
    EXPECT_FALSE(cancelled->run());
    EXPECT_EQ(settings.recent_config_files_limit, 2);
    test::pump();
}

}  // namespace
}  // namespace kvx::gui
