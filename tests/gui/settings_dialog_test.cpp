// The settings dialog as a user fills it: numbers typed out of range, the
// device's ports, and where device backups are kept.
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "dialogs/settings_dialog.hpp"

#include "gui_test_support.hpp"

#include <kvx/core/atomic_file.hpp>
#include <kvx/core/paths.hpp>
#include <kvx/core/translate.hpp>
#include <kvx/testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;
using kvx::testing::TempDir;

/// Takes the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

struct SettingsDialogTest : ::testing::Test {
    AppSettings settings;
    std::unique_ptr<AppWindow> master;
    MainFrame* frame = nullptr;
    TempDir dir{"gui_settings"};
    std::optional<std::string> old_data_home;

    void SetUp() override {
        test::use_source_resources();
        kvx::set_language("EN");
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_data_home = old;
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        fs::create_directories(dir.path() / "program");
        set_program_dir(dir.path() / "program");
        master = std::make_unique<AppWindow>();
        master->resize(1300, 850);
        frame = new MainFrame(master.get(), settings, [] {}, false);
    }
    void TearDown() override {
        master.reset();
        set_program_dir({});
        if (old_data_home) ::setenv("XDG_DATA_HOME", old_data_home->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        kvx::set_language("UA");
    }

    /// Opens a dialog, lets `act` fill it while it runs, answers whether OK stored.
    bool run_dialog(const std::function<void(SettingsDialog*)>& act) {
        auto* dialog = new SettingsDialog(frame, settings);
        QTimer::singleShot(20, dialog, [dialog, act] { act(dialog); });
        return dialog->run();
    }
};

// A count typed as 0 and confirmed with the mouse (the field loses the focus
// to OK) is stored as the lowest allowed value, as the settings clamp every
// other value; the field does not fall back to what it held.
TEST_F(SettingsDialogTest, ACountTypedAsZeroStoresTheLowestAllowedValue) {
    settings.recent_config_files_limit = 7;
    settings.backup_device_days = 12;
    bool ok_had_focus = false;
    QString shown_on_leaving;
    EXPECT_TRUE(run_dialog([&](SettingsDialog* d) {
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        for (QSpinBox* box : {d->recent_files_box(), d->backup_days_box()}) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, QStringLiteral("0"));
        }
        // The press moves the focus to OK, as a user's does; the release clicks.
        QTest::mousePress(d->ok_button(), Qt::LeftButton);
        ok_had_focus = QApplication::focusWidget() == d->ok_button();
        shown_on_leaving = d->recent_files_box()->text();
        QTest::mouseRelease(d->ok_button(), Qt::LeftButton);
    }));
    EXPECT_TRUE(ok_had_focus);
    EXPECT_EQ(shown_on_leaving, QStringLiteral("1"));
    EXPECT_EQ(settings.recent_config_files_limit, 1);
    EXPECT_EQ(settings.backup_device_days, 1);
}

// The device's ports: shown as set, typed like any number, back to the
// device's standard numbers with "Restore default settings".
TEST_F(SettingsDialogTest, DevicePortsAreShownStoredAndRestored) {
    settings.device_ports.ftp = 2121;
    EXPECT_TRUE(run_dialog([](SettingsDialog* d) {
        EXPECT_EQ(d->port_box("ftp")->value(), 2121);
        EXPECT_EQ(d->port_box("modbus")->value(), 502);
        EXPECT_EQ(d->port_box("iec61850")->value(), 102);
        EXPECT_EQ(d->port_box("iec104")->value(), 2404);
        EXPECT_EQ(d->port_box("dnp3")->value(), 20000);
        d->port_box("iec104")->setValue(12404);
        d->on_ok();
    }));
    EXPECT_EQ(settings.device_ports, (DevicePorts{2121, 502, 102, 12404, 20000}));

    EXPECT_TRUE(run_dialog([](SettingsDialog* d) {
        d->restore_defaults();
        d->on_ok();
    }));
    EXPECT_EQ(settings.device_ports, DevicePorts{});
}

// Where backups are kept is shown, and the button opens that folder: beside
// the program while it can be written, else in the per-user data folder.
TEST_F(SettingsDialogTest, BackupsFolderIsShownAndOpened) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    struct Case {
        const char* program;
        fs::path folder;
    };
    write_file_atomic(dir.path() / "installed", "a file: nothing can be made below it");
    const std::vector<Case> cases = {
        {"program", dir.path() / "program" / "bkp_dev"},
        {"installed", dir.path() / "data" / "velt-kvx" / "bkp_dev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        set_program_dir(dir.path() / c.program);
        catcher.urls.clear();
        EXPECT_FALSE(run_dialog([&](SettingsDialog* d) {
            EXPECT_EQ(d->backups_folder_label()->toolTip(), QString::fromStdString(c.folder.string()));
            EXPECT_TRUE(QString::fromStdString(c.folder.string()).endsWith(d->backups_folder_label()->text().remove(QChar(0x2026))));
            d->open_backups_button()->click();
            d->on_cancel();
        }));
        ASSERT_EQ(catcher.urls.size(), 1);
        EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(QString::fromStdString(c.folder.string())));
        EXPECT_TRUE(fs::is_directory(c.folder));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The open dialog (where a backup is taken to load it again) lists the backup
// folders that exist, beside the program and in the per-user data folder.
TEST_F(SettingsDialogTest, TheOpenDialogListsBothBackupFolders) {
    const fs::path beside = dir.path() / "program" / "bkp_dev";
    const fs::path user = dir.path() / "data" / "velt-kvx" / "bkp_dev";
    fs::create_directories(beside / "20250301");
    fs::create_directories(user / "20250302");
    QList<QUrl> places;
    test::when_window_shown<QFileDialog>([&](QFileDialog* d) {
        places = d->sidebarUrls();
        d->reject();
    });
    kvx::FileDialogRequest request;
    request.title = "Select config file";
    EXPECT_FALSE(frame->ask_open_file(request).has_value());
    EXPECT_TRUE(places.contains(QUrl::fromLocalFile(QString::fromStdString(beside.string()))));
    EXPECT_TRUE(places.contains(QUrl::fromLocalFile(QString::fromStdString(user.string()))));
}

}  // namespace
}  // namespace kvx::gui

#include "settings_dialog_test.moc"
