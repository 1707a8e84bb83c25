// The device operations in the real main window against the device simulator on
// loopback ports chosen at run time: the check with its status dialog, download,
// upload with its options, reboot with its rounds and the factory reset.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <kvx/core/atomic_file.hpp>
#include <kvx/core/paths.hpp>
#include <kvx/core/translate.hpp>
#include <kvx/protocols/iec104_protocol.hpp>

#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "app/shell_parts.hpp"
#include "menu/menu_core.hpp"
#include "device/device_controller.hpp"
#include "device/status_dialog.hpp"
#include "dialogs/settings_dialog.hpp"
#include "widgets/modal_window_manager.hpp"
#include "gui_test_support.hpp"
#include "qt_print.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/checkbox_dialog.hpp"
#include "widgets/ip_combo_box.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/status_bar.hpp"
#include "test_support.hpp"

namespace kvx::gui {
namespace {

namespace fs = std::filesystem;
using kvx::test::Simulator;
using kvx::test::TempDir;

// Returns the file's raw bytes, so the tests can compare it with device files and backups byte for
// byte.
std::string fixture_104() { return read_file_bytes(std::string(KVX_TEST_DATA_DIR) + "/device/device_config.104"); }

/// The first visible top-level widget of type W.
template <class W>
W* shown() {
    // A closed dialog can still be listed until it is deleted, hence the visibility test. The
    // result is null when no such window is open, which the tests also use to detect that a dialog
    // has gone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<W*>(w); d && d->isVisible()) return d;
    return nullptr;
}

/// Runs `act` on the first W that shows. Polled by a timer, so it also runs
/// inside the nested event loop of a modal window.
template <class W>
void when_shown(std::function<void(W*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (W* w = shown<W>()) {
            // Stopped before `act` runs, because `act` may spin the event loop itself, as the
            // waits inside the dialogs do; a timer still running would then call it a second time.
            // The timer has no parent and deletes itself here.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

/// Presses the OK button of the upload options.
void press_ok(CheckboxDialog* d) {
    // The dialog's button is found by its caption, so this depends on the caption being exactly
    // "OK".
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("OK")) b->click();
}

// Runs the real main frame against a Simulator that each test creates on a folder of its choice. A
// test fills the folder, points the controller at the simulator with use(), arms an answer for the
// expected dialog, starts the operation and waits for its end. The outcome is then read from the
// log, the status bar, the enabled buttons, the backups and the files left in the folder. The
// simulator is a local of the test body, so it ends before TearDown() destroys the window.
class DeviceControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::use_source_resources();
        // The tests compare log and status texts in English, so the language is set before the
        // window is built.
        kvx::set_language("EN");
        ::setenv(FTP_USER_ENV, kvx::test::TEST_LOGIN.username.c_str(), 1);
        ::setenv(FTP_PASSWORD_ENV, kvx::test::TEST_LOGIN.password.c_str(), 1);
        // Backups are looked for below this folder, so every test starts without any and leaves
        // none behind in a real program folder.
        set_program_dir(app_dir.path());
        set_templates_dir(fs::path(KVX_BIN_DIR) / "templates");
        settings.ip_address = {"127.0.0.1"};
        settings.upload_after_action = "no_reboot";
        master = std::make_unique<AppWindow>();
        master->resize(1300, 850);
        frame = new MainFrame(master.get(), settings, [] {}, false);
        frame->ip_widget->set(QStringLiteral("127.0.0.1"));
    }
    void TearDown() override {
        // The window goes first, while the folders and the language it was built with are still
        // set. What follows is process-wide state that later tests share.
        master.reset();
        set_program_dir({});  // the other window tests run without one
        set_templates_dir({});
        kvx::set_language("UA");
        set_theme("light");
    }

    /// Points the controller at the simulator (ports, test login, short limits).
    void use(const Simulator& sim) {
        // The controller keeps no link to a simulator beyond its client, so a test that starts
        // several simulators calls this again for each one. The shortened waits keep the reboot
        // and format tests from taking as long as a real device would.
        DeviceController& d = *frame->device;
        d.set_client(sim.client());
        d.reboot_timings = {std::chrono::milliseconds(300), 12, std::chrono::milliseconds(300),
                            std::chrono::milliseconds(1000)};
        d.format_wait = std::chrono::milliseconds(100);
    }
    QAbstractButton* button(const char* name) { return frame->FTP_buttons.at(QString::fromLatin1(name)); }
    // The names come in the order of the button map, which is alphabetical: Check, Download,
    // Reboot, Upload. Expected lists have to be written in that order.
    QStringList enabled_buttons() {
        QStringList out;
        for (const auto& [name, b] : frame->FTP_buttons)
            if (b->isEnabled()) out << name;
        return out;
    }
    /// Waits until the operation has ended: every path ends with Check enabled.
    void wait_done(int ms = 30000) {
        // Check being enabled is the sign of the end, so this returns at once if the operation has
        // not disabled the button by the time of the call. On a timeout the ASSERT fails the test
        // but leaves only this helper; the caller carries on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return button("Check")->isEnabled(); }, ms)) << log().toStdString();
        // Lets events that are still queued at the end of the operation be handled before the test
        // looks at the window.
        test::pump(50);
    }
    QString log() { return frame->log_frame->text(); }
    /// The log's lines written as errors.
    QStringList error_lines() {
        // Each log line is a text block whose user state holds its level, so errors are recognised
        // by that number and not by colour or wording.
        QStringList out;
        for (QTextBlock b = frame->log_frame->text_widget()->document()->begin(); b.isValid(); b = b.next())
            if (b.userState() == static_cast<int>(LogLevel::Error) && !b.text().isEmpty()) out << b.text();
        return out;
    }
    /// Whether the Device menu's entries (Check, Download, Upload, Reboot,
    /// Factory reset) can be chosen, in menu order.
    std::vector<bool> device_menu() {
        // The menu is asked for anew at each call, so the flags show the present state. Entries of
        // other kinds, such as separators, are skipped, which keeps the positions fixed at the
        // five commands.
        std::vector<bool> out;
        for (const MenuSection& section : frame->shell->menu_core->get_menu())
            if (section.title == test::tr_text("Device"))
                for (const MenuItem& item : section.items)
                    if (item.kind == MenuItemKind::Command) out.push_back(item.enabled);
        return out;
    }
    QString status() { return frame->statusbar->get(); }
    QString status_style() { return style_name(frame->statusbar->label()); }
    std::vector<fs::path> backups() {
        std::vector<fs::path> out;
        const fs::path root = app_dir.path() / "bkp_dev";
        // The folder may not exist before the first backup, and iterating over a missing folder
        // would throw. The files come in no guaranteed order, so the tests take a single element
        // only when there is exactly one file.
        if (!fs::exists(root)) return out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out.push_back(e.path());
        return out;
    }
    /// A check whose dialog is answered by `act`.
    void check_with(std::function<void(StatusDialog*)> act) {
        // Armed before the check starts, since the dialog may hold the call in its own event loop.
        // `act` may capture the test's locals by reference: this helper waits for the operation to
        // end before it returns.
        when_shown<StatusDialog>(std::move(act));
        frame->device->check();
        wait_done();
    }
    void check_and_apply() {
        check_with([](StatusDialog* d) { d->on_apply(); });
    }
    /// Points the controller at the simulator, checks, applies and downloads.
    void download_from(const Simulator& sim) {
        // The order matters: a download is refused for an address that has not been checked, and
        // the check needs the client that use() installs.
        use(sim);
        check_and_apply();
        frame->device->download();
        wait_done();
    }

    TempDir app_dir{"gui_app"};
    TempDir device_root{"gui_dev"};
    // Changes made in the settings dialog arrive in this object, so the frame works on it and it
    // has to outlive `master`, which is declared after it.
    AppSettings settings;
    std::unique_ptr<AppWindow> master;
    MainFrame* frame = nullptr;
};

TEST_F(DeviceControllerTest, CheckWithTheFtpPortClosedStartsNoWorker) {
    Simulator sim(device_root.path());
    use(sim);
    // Starting the simulator and then stopping it gives a port number on which nothing listens any
    // more.
    sim.process->stop();
    frame->device->check();
    // No wait comes before these checks: the closed port is noticed inside check() itself, so the
    // result is complete when the call returns.
    EXPECT_FALSE(frame->log_frame->is_waiting());
    EXPECT_EQ(status(), QStringLiteral("Device is not available"));
    EXPECT_EQ(status_style(), QStringLiteral("StatusBar.Error.TLabel"));
    EXPECT_EQ(enabled_buttons(), (QStringList{"Check", "Reboot"}));
    EXPECT_TRUE(log().contains("Device 127.0.0.1 is unavailable"));
    EXPECT_FALSE(frame->device->device_check_result().ip_address.has_value());
}

TEST_F(DeviceControllerTest, CheckShowsStatesAndColoursAndApplyKeepsTheActiveProtocol) {
    device_root.write("0E0D0200.104", fixture_104());
    Simulator sim(device_root.path());
    use(sim);
    // Text and style are copied out while the dialog is open, because its labels cannot be relied
    // on once Apply has closed it.
    struct Row {
        QString title, text, style;
    };
    std::vector<Row> rows;
    QString info;
    check_with([&](StatusDialog* d) {
        info = d->info_line()->text();
        for (const char* title : {"Device version", "Communication unit", "IEC 61850", "IEC 104", "DNP3"})
            rows.push_back({title, d->status_label(title)->text(), style_name(d->status_label(title))});
        // The active protocol is preselected. One that is merely not configured can still be
        // chosen, while one the device does not support cannot.
        EXPECT_TRUE(d->radio("iec104")->isChecked());
        EXPECT_TRUE(d->radio("iec61850")->isEnabled());
        EXPECT_FALSE(d->radio("dnp3")->isEnabled());
        d->on_apply();
    });
    EXPECT_EQ(info, QStringLiteral("Detected active protocol: IEC 104"));
    const std::vector<std::pair<QString, QString>> expected = {
        {"14.13.2.3", "Status.Normal.TLabel"},    {"14.13.2.0", "Status.Normal.TLabel"},
        {"not configured", "Status.Red.TLabel"}, {"active", "Status.Green.TLabel"},
        {"not supported", "Status.Red.TLabel"}};
    // Stops here if the dialog delivered no rows, as the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text, expected[i].first) << rows[i].title.toStdString();
        EXPECT_EQ(rows[i].style, expected[i].second) << rows[i].title.toStdString();
    }
    EXPECT_EQ(enabled_buttons(), (QStringList{"Check", "Download", "Reboot", "Upload"}));
    EXPECT_TRUE(status().contains("Active protocol: IEC 104"));
    EXPECT_TRUE(status().contains("IP address: 127.0.0.1"));
    EXPECT_EQ(frame->device->device_check_result().current_protocol_id, "iec104");
    EXPECT_EQ(device_root.names(), (std::vector<std::string>{"0E0D0200.104"}));
}

// Two protocols have a configuration here, so neither counts as active and the user must pick one.
// Picking IEC 104 puts IEC 61850 out of use by renaming INIT.CID to INIT.CI0, which keeps its
// content on the device. The CID_BAD marker makes the state "bad configuration" and is deleted on
// the way.
TEST_F(DeviceControllerTest, ChoosingIec104RenamesTheActiveCidOnApply) {
    device_root.write("0E0D0200.104", fixture_104());
    device_root.write("INIT.CID", "<SCL/>");
    device_root.write("CID_BAD", "");
    Simulator sim(device_root.path());
    use(sim);
    QString info, iec61850;
    check_with([&](StatusDialog* d) {
        info = d->info_line()->text();
        iec61850 = d->status_label("IEC 61850")->text();
        d->radio("iec104")->click();
        d->apply_button()->click();
    });
    EXPECT_EQ(info, QStringLiteral("More than one protocol is enabled. Select which protocol should remain active."));
    EXPECT_EQ(iec61850, QStringLiteral("bad configuration"));
    EXPECT_TRUE(log().contains("IEC 61850: bad configuration detected. Marker CID_BAD was deleted."));
    EXPECT_TRUE(log().contains("Protocol changed to: IEC 104"));
    EXPECT_EQ(device_root.names(), (std::vector<std::string>{"0E0D0200.104", "INIT.CI0"}));
    EXPECT_EQ(frame->device->device_check_result().current_protocol_id, "iec104");
}

TEST_F(DeviceControllerTest, UnreachableListingDisablesTheChoiceAndApplyFails) {
    Simulator sim(device_root.path());
    use(sim);
    // The port answers, but the login is refused: the device cannot be listed.
    auto refused = sim.client();
    // Only the port is taken from the simulator's own client. The port test passes, so the failure
    // comes from the login and the dialog still opens.
    frame->device->set_client(DeviceFtpClient("127.0.0.1", refused.port(), FtpLogin{"nobody", "wrong"},
                                              kvx::test::quick_options()));
    QString info;
    // Starts as true so that the test also fails if the dialog never appears and the lambda never
    // runs.
    bool any_enabled = true;
    check_with([&](StatusDialog* d) {
        info = d->info_line()->text();
        any_enabled = d->radio("iec61850")->isEnabled() || d->radio("iec104")->isEnabled();
        d->on_apply();
    });
    EXPECT_EQ(info, QStringLiteral("Device is not available"));
    EXPECT_FALSE(any_enabled);
    EXPECT_EQ(enabled_buttons(), (QStringList{"Check", "Reboot"}));
    EXPECT_EQ(status_style(), QStringLiteral("StatusBar.Error.TLabel"));
}

TEST_F(DeviceControllerTest, RestoreWithoutTemplateKeepsTheDialogOpen) {
    // IEC 104 chosen on a device without an IEC 104 file and without a template for its version.
    device_root.write("INIT.CID", "<SCL/>");
    device_root.write("0E0D0200.DAT", "dat");
    Simulator sim(device_root.path());
    use(sim);
    check_with([&](StatusDialog* d) {
        d->radio("iec104")->click();
        d->on_apply();
        // Apply works in the background with its button disabled; the button coming back marks the
        // failed restore. The dialog must still be open then, so that another protocol can be
        // chosen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->apply_button()->isEnabled(); }, 10000));
        EXPECT_TRUE(d->isVisible());
        // IEC 61850 still has its INIT.CID, so this second choice needs no restore and ends the
        // check.
        d->radio("iec61850")->click();
        d->on_apply();
    });
    EXPECT_TRUE(log().contains("Configuration restore is not possible: Unable to restore configuration: templates are missing"))
        << log().toStdString();
    EXPECT_EQ(device_root.names(), (std::vector<std::string>{"0E0D0200.DAT", "INIT.CID"}));
}

TEST_F(DeviceControllerTest, DownloadLoadsAndBacksUpAndUploadReplacesWithABackup) {
    device_root.write("0E0D0200.104", fixture_104());
    Simulator sim(device_root.path());
    download_from(sim);
    ASSERT_TRUE(frame->protocol() && frame->protocol()->has_data()) << log().toStdString();
    EXPECT_EQ(frame->current_protocol_id, "iec104");
    EXPECT_EQ(frame->config_source(), "device");
    EXPECT_FALSE(frame->config_dirty());
    EXPECT_TRUE(log().contains("Data downloaded from device. Address: 127.0.0.1"));
    EXPECT_EQ(enabled_buttons().size(), 4);
    // The cast relies on the protocol being IEC 104, which the check of `current_protocol_id`
    // above confirms.
    auto& plugin = static_cast<IEC104Protocol&>(*frame->protocol());
    EXPECT_STREQ(plugin.data->info_element.attribute("IPaddr").value(), "127.0.0.1");
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(read_file_bytes(backups()[0]), fixture_104());
    // The backup name carries the device version and the address with underscores for dots. The
    // file part uses the version too, so 0E0D0200.104 on the device is kept as 0E0D0203.104.
    EXPECT_TRUE(backups()[0].filename().string().find("_D0E0D0203_127_0_0_1_0E0D0203.104") != std::string::npos);

    // Upload ("no_reboot" never asks and never reboots): the device's file is kept first.
    frame->device->upload();
    wait_done();
    EXPECT_TRUE(log().contains("Data uploaded to device. Address: 127.0.0.1")) << log().toStdString();
    // One backup comes from the download and one from the upload, which saves the device's file
    // before replacing it.
    EXPECT_EQ(backups().size(), 2u);
    // The upload writes the document anew from the loaded data, so the bytes differ from the
    // fixture even though nothing was edited.
    EXPECT_NE(device_root.read("0E0D0200.104"), fixture_104());
    EXPECT_TRUE(device_root.read("0E0D0200.104").find("IPaddr=\"127.0.0.1\"") != std::string::npos);
    EXPECT_FALSE(log().contains("Rebooting"));
    EXPECT_EQ(enabled_buttons().size(), 4);
}

TEST_F(DeviceControllerTest, UploadsInOneSecondKeepEveryReplacedFile) {
    device_root.write("0E0D0200.104", fixture_104());
    Simulator sim(device_root.path());
    download_from(sim);
    ASSERT_TRUE(frame->protocol() && frame->protocol()->has_data()) << log().toStdString();

    // Two uploads in quick succession (usually within one second, the backup
    // name's resolution): each replaced file keeps a backup of its own.
    frame->device->upload();
    wait_done();
    // Read between the two uploads, because the second one replaces this content on the device and
    // its backup is then the only copy to compare with.
    const std::string first_upload = device_root.read("0E0D0200.104");
    frame->device->upload();
    wait_done();
    const auto files = backups();
    // One backup from the download and one from each upload. The first two both hold the fixture
    // and the third holds the first upload, so there are three names but only two contents that
    // must be found.
    ASSERT_EQ(files.size(), 3u) << log().toStdString();
    std::set<std::string> names, contents;
    for (const auto& f : files) {
        names.insert(f.filename().string());
        contents.insert(read_file_bytes(f));
    }
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(contents.contains(fixture_104()));
    EXPECT_TRUE(contents.contains(first_upload));
}

TEST_F(DeviceControllerTest, ChangedAddressGivesTheWarningStepThenAllButtons) {
    device_root.write("0E0D0200.104", fixture_104());
    Simulator sim(device_root.path());
    use(sim);
    check_and_apply();
    // The device was checked under another address than the field now holds.
    frame->device->ftp().set_ip_address("192.0.2.1");
    frame->device->download();
    wait_done();
    EXPECT_TRUE(log().contains("Device 127.0.0.1 is not checked ! Press <<Check>> ...")) << log().toStdString();
    EXPECT_EQ(status(), QStringLiteral("IP address is changed !!! Press button <<Check>>, please!!!"));
    EXPECT_EQ(enabled_buttons().size(), 4);
    EXPECT_FALSE(frame->protocol() && frame->protocol()->has_data());
}

TEST_F(DeviceControllerTest, OptionsDialogWithBothBoxesUncheckedDoesNothing) {
    device_root.write("0E0D0200.104", fixture_104());
    Simulator sim(device_root.path());
    use(sim);
    check_and_apply();
    frame->device->download();
    wait_done();
    // Replaces the fixture's "no_reboot" so that the upload opens its options dialog. The first
    // box stands for the upload and the second for the reboot.
    frame->app_settings.upload_after_action = "ask";
    bool upload_enabled = false;
    when_shown<CheckboxDialog>([&](CheckboxDialog* d) {
        upload_enabled = d->boxes()[0]->isEnabled();
        d->boxes()[0]->setChecked(false);
        d->boxes()[1]->setChecked(false);
        press_ok(d);
    });
    // Counted after the download, which has already made a backup of its own; only a further one
    // would show that an upload ran.
    const auto before = backups().size();
    frame->device->upload();
    // Nothing should start, so there is no end to wait for. The pause gives an operation started
    // by mistake time to leave traces in the buttons, the backups or the device's file.
    test::pump(100);
    EXPECT_TRUE(upload_enabled);
    EXPECT_EQ(enabled_buttons().size(), 4);
    EXPECT_EQ(backups().size(), before);
    EXPECT_EQ(device_root.read("0E0D0200.104"), fixture_104());
}

TEST_F(DeviceControllerTest, DocumentWithoutSignalsOffersOnlyTheRebootAndReboots) {
    std::string bytes = fixture_104();
    // The 8 is the length of "<SIGNAL>", so `start` is the first character after the tag.
    // Everything up to the closing tag is erased and an empty SIGNAL element remains. The fixture
    // must contain both tags.
    const auto start = bytes.find("<SIGNAL>") + 8;
    bytes.erase(start, bytes.find("</SIGNAL>") - start);
    device_root.write("0E0D0200.104", bytes);
    Simulator sim(device_root.path());
    use(sim);
    check_and_apply();
    frame->device->download();
    wait_done();
    frame->app_settings.upload_after_action = "ask";
    // Both start as true, the opposite of what is expected, so the test cannot pass without the
    // dialog having been seen.
    bool upload_enabled = true, upload_checked = true;
    when_shown<CheckboxDialog>([&](CheckboxDialog* d) {
        upload_enabled = d->boxes()[0]->isEnabled();
        upload_checked = d->boxes()[0]->isChecked();
        d->boxes()[1]->setChecked(true);
        press_ok(d);
    });
    frame->device->upload();
    wait_done();
    EXPECT_FALSE(upload_enabled);
    EXPECT_FALSE(upload_checked);
    EXPECT_FALSE(log().contains("Data uploaded to device"));
    EXPECT_TRUE(log().contains(test::tr_text("Reboot") +
                               " 127.0.0.1 completed. Current protocol configuration is active. Press <<Check>> ..."))
        << log().toStdString();
    EXPECT_EQ(status(), QStringLiteral("Reboot completed. Active protocol port is available."));
    // After a reboot the device has to be checked again before a download or an upload is offered.
    EXPECT_EQ(enabled_buttons(), (QStringList{"Check", "Reboot"}));
}

TEST_F(DeviceControllerTest, RebootAnsweredNoIsCancelled) {
    Simulator sim(device_root.path());
    use(sim);
    when_shown<AppMessageBox>([](AppMessageBox* box) { box->finish_with(false); });
    frame->device->reboot();
    // The answer "No" ends the operation inside reboot(), so there is nothing to wait for.
    EXPECT_TRUE(log().contains("Reboot cancelled"));
    EXPECT_EQ(enabled_buttons().size(), 4);
}

TEST_F(DeviceControllerTest, FactoryResetWithoutTemplateChangesNothingButKeepsABackup) {
    device_root.write("0E0D0200.104", fixture_104());
    device_root.write("INIT.CID", "<SCL/>");
    // The simulator reports a version for which the templates folder has nothing, so the reset has
    // no files to put on the device.
    Simulator sim(device_root.path(), {"--device-version", "0A0B0C01"});
    use(sim);
    when_shown<AppMessageBox>([](AppMessageBox* box) { box->finish_with(true); });
    frame->device->factory_reset();
    wait_done();
    EXPECT_TRUE(log().contains("No required templates found for this device. No actions were performed."))
        << log().toStdString();
    EXPECT_EQ(device_root.names(), (std::vector<std::string>{"0E0D0200.104", "INIT.CID"}));
    // One backup for each of the two files: they are saved before the lack of a template ends the
    // operation. Their names carry the "_rst_" mark in front of the address.
    EXPECT_EQ(backups().size(), 2u);
    for (const auto& path : backups()) EXPECT_NE(path.filename().string().find("_rst_127_0_0_1_"), std::string::npos);
    EXPECT_EQ(frame->device->device_check_result().hex_device_version(), "0A0B0C01");
    EXPECT_EQ(enabled_buttons(), (QStringList{"Check", "Reboot"}));
}

TEST_F(DeviceControllerTest, DamagedFileSystemIsFormattedOnlyWhenTheUserAgrees) {
    // Each round has a simulator of its own, so the output searched below holds only what that
    // round sent.
    for (bool agree : {false, true}) {
        SCOPED_TRACE(agree);
        Simulator sim(device_root.path(), {"--damaged-fs"});
        use(sim);
        // Two answers are armed at once. Each waits for its own window type, so the question about
        // formatting and the check dialog after it are both served in whatever order they open.
        when_shown<AppMessageBox>([agree](AppMessageBox* box) { box->finish_with(agree); });
        when_shown<StatusDialog>([](StatusDialog* d) { d->on_apply(); });
        frame->device->check();
        wait_done();
        // The simulator's output names format.com only if the command reached it, so the result
        // must match the user's answer.
        EXPECT_EQ(sim.process->output().find("format.com") != std::string::npos, agree) << sim.process->output();
        EXPECT_EQ(enabled_buttons(), (QStringList{"Check", "Reboot"}));
    }
}

// While one device operation runs (here the wait of a reboot) no other starts:
// the toolbar, the Device menu and the shortcuts offer none, and the end of
// the reboot decides what is offered next.
TEST_F(DeviceControllerTest, OneOperationAtATimeInTheToolbarTheMenuAndTheShortcuts) {
    device_root.write("0E0D0200.104", fixture_104());
    // The two seconds keep the device away long enough for the checks in the middle of this test
    // to run while the reboot is still waiting.
    Simulator sim(device_root.path(), {"--reboot-seconds", "2"});
    download_from(sim);
    ASSERT_EQ(enabled_buttons().size(), 4);
    EXPECT_EQ(device_menu(), (std::vector<bool>{true, true, true, true, true}));

    when_shown<AppMessageBox>([](AppMessageBox* box) { box->finish_with(true); });
    frame->shell->run("on_reboot");  // as the Device menu does
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("REBOOTING") || status().contains("REBOOTING"); }, 5000))
        << log().toStdString();
    EXPECT_TRUE(enabled_buttons().isEmpty()) << enabled_buttons().join(',').toStdString();
    EXPECT_EQ(device_menu(), (std::vector<bool>{false, false, false, false, false}));

    // Ctrl+D and Ctrl+F during the reboot's wait start nothing.
    const QString before = log();
    QTest::keyClick(master.get(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(master.get(), Qt::Key_F, Qt::ControlModifier);
    // Calls the command by name, past the disabled menu entry and button, so the operation itself
    // has to refuse to start.
    frame->shell->run("on_upload");
    test::pump(100);
    EXPECT_FALSE(log().mid(before.size()).contains("Downloading from device")) << log().toStdString();
    EXPECT_FALSE(log().mid(before.size()).contains("Checking device")) << log().toStdString();
    EXPECT_FALSE(log().mid(before.size()).contains("Uploading to device")) << log().toStdString();
    EXPECT_TRUE(enabled_buttons().isEmpty()) << enabled_buttons().join(',').toStdString();

    wait_done();
    EXPECT_TRUE(log().contains("completed. Current protocol configuration is active.")) << log().toStdString();
    EXPECT_EQ(enabled_buttons(), (QStringList{"Check", "Reboot"}));
    // Check, Reboot and Factory reset are offered, while Download and Upload wait for a new check.
    // The toolbar has no button for the factory reset, hence three entries here against two
    // buttons above.
    EXPECT_EQ(device_menu(), (std::vector<bool>{true, false, false, true, true}));
    // Download is not offered until the next check: its shortcut does nothing either.
    QTest::keyClick(master.get(), Qt::Key_D, Qt::ControlModifier);
    test::pump(50);
    EXPECT_FALSE(frame->log_frame->is_waiting());
}

// Closing the configuration forgets which protocol the device runs: a download
// asks for a check first instead of downloading again.
TEST_F(DeviceControllerTest, ClosingTheConfigurationForgetsTheActiveProtocol) {
    device_root.write("0E0D0200.104", fixture_104());
    Simulator sim(device_root.path());
    download_from(sim);
    ASSERT_TRUE(log().contains("Data downloaded from device")) << log().toStdString();
    frame->shell->on_close_config();
    EXPECT_FALSE(frame->device->device_check_result().current_protocol_id.has_value());
    // The status bar must drop the protocol together with the check result, or it would go on
    // showing one that the controller no longer knows.
    EXPECT_FALSE(status().contains("Active protocol"));

    const QString before = log();
    QTest::keyClick(master.get(), Qt::Key_D, Qt::ControlModifier);
    // The refused download still passes through the controller and ends with Check enabled, like
    // any other operation.
    wait_done();
    const QString after = log().mid(before.size());
    EXPECT_TRUE(after.contains("Active protocol is not detected. Press <<Check>>.")) << after.toStdString();
    EXPECT_FALSE(after.contains("Data downloaded from device")) << after.toStdString();
    EXPECT_FALSE(frame->protocol() && frame->protocol()->has_data());
}

// A device that has gone while its check window is open: Apply reports the
// failure once, and Escape (like Cancel and the close box) leaves the window.
TEST_F(DeviceControllerTest, TheCheckWindowCanBeLeftWhenTheDeviceHasGone) {
    // With two configured files, choosing IEC 104 means a change on the device, so Apply has to
    // connect and fails once the simulator is stopped.
    device_root.write("0E0D0200.104", fixture_104());
    device_root.write("INIT.CID", "<SCL/>");
    Simulator sim(device_root.path());
    use(sim);
    // The starting values make the test fail if the dialog never opens: `left` stays false and no
    // failure is counted.
    bool applied_again = false, left = false;
    int failures = 0;
    check_with([&](StatusDialog* d) {
        d->radio("iec104")->click();
        sim.process->stop();
        d->apply_button()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->apply_button()->isEnabled(); }, 20000)) << log().toStdString();
        // Counted among the lines marked as errors, so a failure that was reported twice would
        // show up as 2.
        failures = static_cast<int>(error_lines().filter("Error changing protocol").size());
        // Anything logged after this point comes from leaving the window; Escape must not try the
        // change a second time.
        const QString before = log();
        QTest::keyClick(d, Qt::Key_Escape);
        left = QTest::qWaitFor([&] { return shown<StatusDialog>() == nullptr; }, 3000);
        applied_again = log().mid(before.size()).contains("Error changing protocol");
        // If Escape did not work, the window is closed by force. Otherwise check() would stay in
        // the dialog and the failure would never be reported.
        if (!left) ModalWindowManager::close(d);  // the test ends either way
    });
    EXPECT_EQ(failures, 1) << error_lines().join('\n').toStdString();
    EXPECT_TRUE(left);
    EXPECT_FALSE(applied_again);
    // Nothing was changed and no protocol is taken as active.
    EXPECT_EQ(enabled_buttons(), (QStringList{"Check", "Reboot"}));
    EXPECT_FALSE(frame->device->device_check_result().current_protocol_id.has_value());
    EXPECT_EQ(device_root.names(), (std::vector<std::string>{"0E0D0200.104", "INIT.CID"}));
}

// Leaving the check window changes nothing on the device: the close box and
// Cancel are not Apply. With one protocol active the check keeps it.
TEST_F(DeviceControllerTest, CancelAndTheCloseBoxLeaveTheDeviceAsItIs) {
    // One way of leaving the dialog with the files on the device before it and the result expected
    // after it. The file names are in sorted order because they are compared directly with the
    // folder's listing.
    struct Case {
        const char* how;
        std::vector<std::string> files;
        std::optional<std::string> kept;
        QStringList buttons;
    };
    // In the first two cases both protocols are configured, so leaving without a choice gives no
    // active protocol and only Check and Reboot. In the Escape case IEC 104 alone is configured,
    // so it is kept and all four buttons are offered.
    const std::vector<Case> cases = {
        {"close box", {"0E0D0200.104", "INIT.CID"}, std::nullopt, {"Check", "Reboot"}},
        {"Cancel", {"0E0D0200.104", "INIT.CID"}, std::nullopt, {"Check", "Reboot"}},
        {"Escape", {"0E0D0200.104"}, "iec104", {"Check", "Download", "Reboot", "Upload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A folder for each case, so that no file of one case changes the state found in the next.
        TempDir root{"gui_dev_case"};
        for (const auto& name : c.files) root.write(name, name == "INIT.CID" ? "<SCL/>" : fixture_104());
        Simulator sim(root.path());
        use(sim);
        // The window is shared by the cases, so the log is emptied to make the search at the end
        // cover this case only.
        frame->log_frame->clear();
        check_with([&](StatusDialog* d) {
            // Selects a protocol first: the point is that a choice made in the dialog has no
            // effect without Apply.
            if (d->radio("iec104")->isEnabled()) d->radio("iec104")->click();
            if (std::string(c.how) == "close box") d->close();
            else if (std::string(c.how) == "Cancel") d->cancel_button()->click();
            else QTest::keyClick(d, Qt::Key_Escape);
            if (!QTest::qWaitFor([&] { return shown<StatusDialog>() == nullptr; }, 3000)) {
                // A non-fatal failure, because an ASSERT would return from the lambda before the
                // window is closed and leave the check waiting on it.
                ADD_FAILURE() << "the window stayed";
                ModalWindowManager::close(d);
            }
        });
        EXPECT_EQ(root.names(), c.files);
        EXPECT_EQ(frame->device->device_check_result().current_protocol_id, c.kept);
        EXPECT_EQ(enabled_buttons(), c.buttons);
        EXPECT_FALSE(log().contains("Protocol changed to")) << log().toStdString();
    }
}

// A healthy IEC 104 device: the other protocols' states are no errors, and
// Apply that keeps the active protocol says nothing changed.
TEST_F(DeviceControllerTest, AHealthyDeviceLogsNoErrors) {
    device_root.write("0E0D0200.104", fixture_104());
    Simulator sim(device_root.path());
    use(sim);
    check_and_apply();
    EXPECT_TRUE(error_lines().isEmpty()) << error_lines().join('\n').toStdString();
    // The state of the unused protocol must still be in the log, only not as an error, which is
    // why both are checked.
    EXPECT_TRUE(log().contains("IEC 61850: protocol is not configured")) << "still told, as information";
    EXPECT_FALSE(log().contains("Protocol changed to")) << log().toStdString();
    EXPECT_EQ(frame->device->device_check_result().current_protocol_id, "iec104");
}

// The device's ports come from the settings: a device (here the simulator)
// listening elsewhere than the standard ports is checked once they are set.
TEST_F(DeviceControllerTest, TheSettingsPortsReachADeviceOnItsOwnPorts) {
    device_root.write("0E0D0200.104", fixture_104());
    Simulator sim(device_root.path());
    // The client is not replaced through use() here: it keeps the default ports until the dialog
    // stores others, and only the settings lead it to the simulator.
    EXPECT_EQ(frame->device->ftp().port(), 721);
    // The working directory belongs to the whole process, so it is remembered here and put back
    // once the dialog has saved.
    const QString old_cwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(app_dir.path().string()));  // OK writes settings.json here
    // Armed before on_settings(), since the dialog may hold that call until it is closed.
    when_shown<SettingsDialog>([&](SettingsDialog* d) {
        for (const auto& [name, port] : {std::pair{"ftp", sim.ftp_port}, std::pair{"modbus", sim.modbus_port},
                                         std::pair{"iec61850", sim.iec61850_port}, std::pair{"iec104", sim.iec104_port},
                                         std::pair{"dnp3", sim.dnp3_port}})
            d->port_box(name)->setValue(port);
        d->on_ok();
    });
    frame->on_settings();
    QDir::setCurrent(old_cwd);
    // The ports must arrive in two places: in the stored settings and, without a restart, in the
    // client the controller already uses. The last list has the order IEC 61850, IEC 104, DNP3.
    EXPECT_EQ(settings.device_ports, (DevicePorts{sim.ftp_port, sim.modbus_port, sim.iec61850_port, sim.iec104_port,
                                                  sim.dnp3_port}));
    EXPECT_EQ(frame->device->ftp().port(), sim.ftp_port);
    EXPECT_EQ(frame->device->ftp().modbus_port(), sim.modbus_port);
    EXPECT_EQ(frame->device->ftp().work_protocol_ports(),
              (std::vector<int>{sim.iec61850_port, sim.iec104_port, sim.dnp3_port}));
    // The proof that the ports are really used: the check finds the simulator's active protocol
    // through them.
    check_and_apply();
    EXPECT_EQ(frame->device->device_check_result().current_protocol_id, "iec104") << log().toStdString();
}

}  // namespace
}  // namespace kvx::gui
