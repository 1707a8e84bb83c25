// The workspace inside the real main window: the plug-in's sections in the
// vertical menu, Alt with a digit on the real section buttons, failed loads that
// leave the open configuration alone, and the start screen's picture per theme.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>

#include <kvx/core/atomic_file.hpp>
#include <kvx/core/translate.hpp>

#include "actions/config_actions_controller.hpp"
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "app/shell_parts.hpp"
#include "gui_test_support.hpp"
#include "qt_print.hpp"
#include "theme/theme.hpp"
#include "widgets/log_frame.hpp"
#include "workspace/start_screen.hpp"
#include "workspace/workspace_controller.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;

// The translated label keys of the plug-ins' sections, in menu order.
QStringList labels(std::initializer_list<const char*> keys) {
    QStringList out;
    for (const char* key : keys) out << test::tr_text(key);
    return out;
}
QStringList iec104_sections() {
    return labels({"General", "Binary Input", "Analog Input", "Commands", "All signals"});
}
QStringList iec61850_sections() {
    return labels({"Device info", "Access points", "Datasets", "Report Controls", "GOOSE Controls",
                   "External References"});
}

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::use_source_resources();
        kvx::set_language("EN");
        dir = fs::temp_directory_path() /
              ("kvx_workspace_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        master = std::make_unique<AppWindow>();
        master->resize(1300, 850);
        frame = new MainFrame(master.get(), settings, [] {}, false);
    }
    void TearDown() override {
        master.reset();
        fs::remove_all(dir);
        kvx::set_language("UA");
        set_theme("light");
    }

    WorkspaceController& workspace() { return *frame->shell->workspace; }
    QStringList section_labels() {
        QStringList out;
        for (QPushButton* b : workspace().get_vertical_menu_buttons()) out << b->text();
        return out;
    }
    int enabled_sections() {
        int n = 0;
        for (QPushButton* b : workspace().get_vertical_menu_buttons()) n += b->isEnabled() ? 1 : 0;
        return n;
    }
    fs::path copy_fixture(const char* relative, const char* name) {
        const fs::path target = dir / name;
        fs::copy_file(fs::path(KVX_TEST_DATA_DIR) / relative, target);
        return target;
    }
    fs::path write(const char* name, const std::string& text) {
        write_file_atomic(dir / name, text);
        return dir / name;
    }

    AppSettings settings;
    std::unique_ptr<AppWindow> master;
    MainFrame* frame = nullptr;
    fs::path dir;
};

TEST_F(WorkspaceTest, OpeningShowsThePluginsSectionsWithTheDefaultOneMarked) {
    master->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(master.get()));
    struct Case {
        const char* protocol;
        const char* section;
        QStringList labels;
        int marked;
    };
    for (const Case& c : {Case{"iec104", "general", iec104_sections(), 0},
                          Case{"iec61850", "device_info", iec61850_sections(), 0},
                          Case{"iec61850", "report_controls", iec61850_sections(), 3}}) {
        SCOPED_TRACE(c.section);
        frame->set_protocol(c.protocol);
        frame->open_protocol_data(c.section);
        EXPECT_TRUE(workspace().ready());
        EXPECT_FALSE(frame->shell->start_screen->is_shown());
        EXPECT_EQ(section_labels(), c.labels);
        EXPECT_EQ(enabled_sections(), c.labels.size());
        EXPECT_EQ(workspace().active_content(), c.section);
        ASSERT_NE(workspace().active_frame(), nullptr);
        EXPECT_TRUE(workspace().content_frame()->isAncestorOf(workspace().active_frame()));
        const auto buttons = workspace().get_vertical_menu_buttons();
        for (int i = 0; i < static_cast<int>(buttons.size()); ++i)
            EXPECT_EQ(style_name(buttons[static_cast<size_t>(i)]),
                      i == c.marked ? "Selected.TButton" : "Normal.TButton");
        // The section buttons share the workspace's height equally.
        test::pump();
        for (QPushButton* b : buttons) EXPECT_NEAR(b->height(), buttons.front()->height(), 1);
        EXPECT_GT(buttons.back()->mapTo(frame->workspace_frame, QPoint(0, buttons.back()->height())).y(),
                  frame->workspace_frame->height() - 10);
    }
}

TEST_F(WorkspaceTest, AltWithADigitOpensThatSectionOnlyWhileTheMenuIsEnabled) {
    master->show();
    master->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(master.get()));
    frame->set_protocol("iec61850");
    frame->open_protocol_data("device_info");
    struct Case {
        char digit;
        const char* active;
    };
    for (const Case& c : {Case{'3', "datasets"}, Case{'7', "datasets"}, Case{'0', "datasets"},
                          Case{'6', "external_references"}, Case{'1', "device_info"}}) {
        SCOPED_TRACE(c.digit);
        QTest::keyClick(master.get(), c.digit, Qt::AltModifier);
        EXPECT_EQ(workspace().active_content(), c.active);
    }
    // A switched plug-in shows its sections disabled until its data is opened.
    frame->set_protocol("iec104");
    QTest::keyClick(master.get(), '2', Qt::AltModifier);
    EXPECT_EQ(workspace().active_content(), "device_info");
    frame->open_protocol_data("general");
    QTest::keyClick(master.get(), '2', Qt::AltModifier);
    EXPECT_EQ(workspace().active_content(), "binary_input");
}

// A file that does not parse logs why and keeps what the user had open: the
// data, the file, the dirty mark, the recent list and the page on screen, also
// when the file belongs to the other protocol (its plug-in never becomes active).
TEST_F(WorkspaceTest, DamagedFileLogsTheReasonAndLeavesTheOpenConfiguration) {
    struct Case {
        const char* name;
        const char* protocol_after;
        QStringList labels;
        int enabled;
        bool has_data;  // the active plug-in still holds the file opened before
    };
    const fs::path good = copy_fixture("device/device_config.104", "site.104");
    for (const Case& c : {Case{"broken.104", "iec104", iec104_sections(), 5, true},
                          Case{"broken.cid", "iec104", iec104_sections(), 5, true}}) {
        SCOPED_TRACE(c.name);
        ConfigActionsController::load_from_path(*frame, good);
        ASSERT_TRUE(frame->protocol() && frame->protocol()->has_data());
        workspace().open_menu("binary_input");
        frame->mark_config_dirty();
        const QString title = master->windowTitle();
        const auto recent = settings.recent_config_files;
        QWidget* page = workspace().active_frame();
        frame->log_frame->clear();

        ConfigActionsController::load_from_path(*frame, write(c.name, "damaged <SCL"));

        const QString log = frame->log_frame->text();
        EXPECT_EQ(log.count('\n'), 1) << log.toStdString();
        const qsizetype at = log.indexOf("Invalid or damaged config file: ");
        ASSERT_GE(at, 0) << log.toStdString();
        EXPECT_GT(log.trimmed().size(), at + 32) << "no reason given";
        EXPECT_EQ(frame->current_protocol_id, std::optional<std::string>(c.protocol_after));
        EXPECT_EQ(section_labels(), c.labels);
        EXPECT_EQ(enabled_sections(), c.enabled);
        EXPECT_EQ(workspace().active_frame(), page);
        EXPECT_EQ(workspace().active_content(), "binary_input");
        EXPECT_EQ(master->windowTitle(), title);
        EXPECT_EQ(frame->config_file_path(), std::optional<fs::path>(good));
        EXPECT_TRUE(frame->config_dirty());
        EXPECT_EQ(settings.recent_config_files, recent);
        EXPECT_EQ(frame->protocol()->has_data(), c.has_data);
        frame->mark_config_clean();
    }
}

// The start picture is fitted into the label 300 ms after the layout, keeping
// its aspect, and the space around it is the theme's background, which is the
// colour the pictures are drawn on.
TEST_F(WorkspaceTest, StartPictureFitsAndSitsOnTheThemeBackground) {
    master->resize(900, 500);
    master->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(master.get()));
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        frame->change_theme(theme);
        QLabel* label = frame->shell->start_screen->label();
        ASSERT_NE(label, nullptr);
        // Shown 300 ms after the label is laid out; a busy machine may need longer.
        ASSERT_TRUE(QTest::qWaitFor([label] { return !label->pixmap().isNull(); }, 3000));
        const QPixmap shown = label->pixmap();
        // A wide, low window: the picture fills the height with free space beside it.
        EXPECT_EQ(shown.height(), label->height());
        EXPECT_LT(shown.width(), label->width());
        EXPECT_NEAR(shown.width() * 700.0 / shown.height(), 1200.0, 12.0);
        const QImage screen = label->parentWidget()->grab(label->geometry()).toImage();
        for (const QPoint p : {QPoint(1, label->height() / 2), QPoint(label->width() - 2, label->height() / 2)})
            EXPECT_EQ(screen.pixelColor(p).rgb(), theme_color("bg").rgb()) << p.x() << "," << p.y();
    }
}

TEST_F(WorkspaceTest, ThemeChangeReplacesTheStartPictureOnlyWhileItIsShown) {
    StartScreen& start = *frame->shell->start_screen;
    ASSERT_TRUE(start.is_shown());
    EXPECT_TRUE(start.picture_path().endsWith("png/screen_light.png"));
    frame->change_theme("dark");
    EXPECT_TRUE(start.picture_path().endsWith("png/screen_dark.png"));

    frame->set_protocol("iec104");
    frame->open_protocol_data("general");
    QWidget* page = workspace().active_frame();
    frame->change_theme("light");
    EXPECT_FALSE(start.is_shown());
    EXPECT_EQ(workspace().active_frame(), page);
    EXPECT_TRUE(start.picture_path().endsWith("png/screen_dark.png"));
}

}  // namespace
}  // namespace kvx::gui

namespace kvx::gui {
namespace {

// Switching sections shows the page built the first time, as the user left it;
// a new configuration (a load, even of the same file) gets new pages.
TEST_F(WorkspaceTest, PagesStayAliveWhileTheConfigurationStaysOpen) {
    const fs::path good = copy_fixture("device/device_config.104", "site.104");
    ConfigActionsController::load_from_path(*frame, good);
    QPointer<QWidget> general = workspace().active_frame();
    ASSERT_TRUE(general);
    workspace().open_menu("binary_input");
    QPointer<QWidget> binary = workspace().active_frame();
    ASSERT_TRUE(binary);
    EXPECT_NE(binary, general);
    workspace().open_menu("general");
    EXPECT_EQ(workspace().active_frame(), general);
    EXPECT_TRUE(binary) << "the page of the other section is kept";

    ConfigActionsController::load_from_path(*frame, good);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(general);
    EXPECT_FALSE(binary);
    EXPECT_TRUE(workspace().active_frame());
}

}  // namespace
}  // namespace kvx::gui
