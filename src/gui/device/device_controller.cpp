/*
 * Runs the device operations behind the toolbar and keeps the buttons in step with them. start()
 * admits one operation at a time; the operation then does its slow part in a worker under a wait
 * message and returns to the GUI thread for widgets, dialogs and the open document. A check points
 * the FTP client at the entered address and fills check_result_, on which download and upload
 * depend. begin() and finish() bracket the work: an exit that skips finish() leaves running_ set,
 * and start() then refuses every further operation.
 */
#include "device/device_controller.hpp"

#include "actions/unsaved_changes_guard.hpp"
#include "app/main_frame.hpp"
#include "device/device_text.hpp"
#include "device/status_dialog.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/checkbox_dialog.hpp"
#include "widgets/gui_thread.hpp"
#include "widgets/ip_combo_box.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/qtr.hpp"
#include "widgets/status_bar.hpp"

#include <kvx/core/paths.hpp>
#include <kvx/device/device_backup_service.hpp>
#include <kvx/protocols/iec61850_protocol.hpp>
#include <kvx/protocols/protocol_registry.hpp>

#include <QAbstractButton>

#include <any>
#include <filesystem>
#include <iostream>
#include <memory>

namespace kvx::gui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// These names are used both as members of offered_ and as keys of the main window's FTP_buttons,
// so the spelling has to match there; they are not display texts.
const QString CHECK = QStringLiteral("Check");
const QString DOWNLOAD = QStringLiteral("Download");
const QString UPLOAD = QStringLiteral("Upload");
const QString REBOOT = QStringLiteral("Reboot");

/// The toolbar button of an operation (the factory reset has none).
QString button_of(DeviceOperation operation) {
    switch (operation) {
    case DeviceOperation::check: return CHECK;
    case DeviceOperation::download: return DOWNLOAD;
    case DeviceOperation::upload: return UPLOAD;
    case DeviceOperation::reboot: return REBOOT;
    // Ends in the empty name below, which can_start() reads as "no button to consult": a factory
    // reset is only held back by a running operation.
    case DeviceOperation::factory_reset: break;
    }
    return {};
}

/// What a download's worker hands back to the GUI thread.
struct FetchedDownload {
    std::string protocol_id;
    DeviceDownload download;
};

/// The device's login as configured; a login file that may not be used is
/// reported and the factory login stays, so the window still opens.
FtpLogin configured_login() {
    try {
        return FtpLogin::configured();
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return {};
    }
}

}  // namespace

QString device_unavailable_text(const std::string& address) {
    return qtr("Device") + QLatin1Char(' ') + q(address) + QLatin1Char(' ') + qtr("is unavailable");
}

DeviceController::DeviceController(MainFrame& main)
    : QObject(&main),
      main_(main),
      ftp_(main.app_settings.ip_address.empty() ? std::string("0.0.0.0") : main.app_settings.ip_address.front(),
           DEVICE_FTP_PORT, configured_login()),
      offered_{CHECK, REBOOT} {
    // Passes a copy of the client through set_client() and back, which is how the backup callback
    // gets installed on the initial client as well.
    set_client(ftp_);
    // Has to follow set_client(), because that call replaces ftp_ as a whole.
    use_ports(main.app_settings.device_ports);
}

void DeviceController::use_ports(const DevicePorts& ports) {
    ftp_.set_port(ports.ftp);
    ftp_.set_modbus_port(ports.modbus);
    ftp_.set_work_protocol_ports(ports.protocol_ports());
}

void DeviceController::forget_active_protocol() {
    // With the id gone, download() stops with a request to check, and the comparison in upload()
    // fails, so a new check is needed before either can proceed. The version and address from the
    // last check stay.
    check_result_.current_protocol_id.reset();
    check_result_.current_protocol_title.reset();
    // The status bar no longer names a protocol the device may no longer run.
    if (check_result_.ip_address) main_.statusbar->set(q(check_result_.prepare_text()));
}

void DeviceController::set_client(DeviceFtpClient client) {
    // The client is assigned first, since the assignment would overwrite a callback set earlier.
    // Ports are not set here: the new client keeps those it came with until use_ports() is called.
    ftp_ = std::move(client);
    // No device file is replaced before its bytes are kept under bkp_dev.
    ftp_.set_replaced_file_backup(
        [this](const std::string& remote_path, const std::string& bytes) { return back_up_replaced_file(remote_path, bytes); });
}

std::filesystem::path DeviceController::back_up_replaced_file(const std::string& remote_path, const std::string& bytes) {
    // Only the last path component names the copy, so "conf/a.bin" is kept as "a.bin".
    const std::string name = std::filesystem::path(remote_path).filename().string();
    const auto paths = DeviceBackupService(DeviceBackupService::default_root())
                           .save_download_files({{name, bytes}}, check_result_.hex_device_version(), ftp_.get_ip_addr());
    for (const auto& path : paths) main_.log(kvx::LogLevel::info, kvx::tr("Backup saved") + ": " + path.string());
    // One file goes in, so the first path is the copy's; an empty path tells the caller that
    // nothing was written.
    return paths.empty() ? std::filesystem::path() : paths.front();
}

std::string DeviceController::address() const {
    // Workers call this too, so the combo box is read on the GUI thread. Without the widget the
    // address is an empty string.
    return call_on_gui([this] { return main_.ip_widget ? main_.ip_widget->currentText().trimmed().toStdString() : std::string(); });
}

void DeviceController::switch_buttons(const QStringList& enable, const QStringList& disable, const QString& mode) {
    // The mode sets the starting point, then disable removes names and enable adds them; a name in
    // both lists ends up offered. Any other mode, such as an empty one, keeps the current set and
    // applies just the two lists.
    if (mode == QLatin1String("all_enable")) offered_ = {CHECK, DOWNLOAD, UPLOAD, REBOOT};
    else if (mode == QLatin1String("all_disable")) offered_.clear();
    for (const auto& name : disable) offered_.remove(name);
    for (const auto& name : enable) offered_.insert(name);
    show_offer();
}

void DeviceController::show_offer() {
    // offered_ remembers what may be used when idle, and running_ overrides it: during an
    // operation all buttons are grey, yet the set itself is untouched.
    for (const auto& [name, button] : main_.FTP_buttons)
        if (button) button->setEnabled(!running_ && offered_.contains(name));
}

void DeviceController::begin() {
    running_ = true;
    show_offer();
}

void DeviceController::finish(Offer offer) {
    // Must be cleared before switch_buttons(), whose show_offer() would otherwise still grey out
    // everything.
    running_ = false;
    // The other branch empties the set and then adds Check and Reboot, which leaves Download and
    // Upload grey until a later operation offers them again.
    if (offer == Offer::all) switch_buttons({}, {}, QStringLiteral("all_enable"));
    else switch_buttons({CHECK, REBOOT}, {}, QStringLiteral("all_disable"));
}

bool DeviceController::can_start(DeviceOperation operation) const {
    if (running_) return false;
    const QString button = button_of(operation);
    return button.isEmpty() || offered_.contains(button);
}

void DeviceController::start(DeviceOperation operation) {
    // Tests again even when the button was enabled, because calls can also come from places that
    // have no button.
    if (!can_start(operation)) return;
    switch (operation) {
    case DeviceOperation::check: check(); break;
    case DeviceOperation::download: download(); break;
    case DeviceOperation::upload: upload(); break;
    case DeviceOperation::reboot: reboot(); break;
    case DeviceOperation::factory_reset: factory_reset(); break;
    }
}

bool DeviceController::is_device_available() {
    const std::string ip = address();
    // Only tests whether the FTP port accepts a connection at the address now entered; it neither
    // logs in nor touches the client's own address. A failure is logged here, so callers need not
    // report it again in the log.
    if (DeviceFtpClient::is_port_open(ip, ftp_.port())) return true;
    main_.log(kvx::LogLevel::error, device_unavailable_text(ip).toStdString());
    return false;
}

bool DeviceController::is_checked() const {
    // Both halves are needed: the client must still point at the address in the box, and the last
    // check must have produced a version. Typing another address after a check therefore makes
    // this false until the next check.
    return ftp_.get_ip_addr() == address() && check_result_.hex_device_version().has_value();
}

void DeviceController::warning_step() {
    main_.statusbar->set(qtr("IP address is changed !!! Press button <<Check>>, please!!!"), QStringLiteral("red"));
    main_.log_frame->log_warn(qtr("Device") + QLatin1Char(' ') + q(address()) + QLatin1Char(' ') +
                              qtr("is not checked ! Press <<Check>>") + QStringLiteral(" ..."));
}

// ---- check -------------------------------------------------------------------

void DeviceController::check() {
    // Every path below ends in finish(): the early return, the success handler and the error
    // handler.
    begin();
    const std::string ip = address();
    main_.statusbar->set(qtr("Checking device") + QStringLiteral("..."));
    // Kept as a member because the success handler stores it in check_result_ after the worker is
    // done, when the box may already show something else.
    last_ip_address = ip;
    ftp_.set_ip_address(ip);
    // An unreachable device ends the check here, before the worker and the status dialog are
    // started.
    if (!is_device_available()) {
        check_result_.ip_address.reset();
        main_.statusbar->set(qtr("Device is not available"), QStringLiteral("red"));
        finish(Offer::check_and_reboot);
        return;
    }
    WaitOptions options;
    options.wait_message = qtr("Checking device") + QLatin1Char(' ') + q(ip);
    // Success of the worker is not success of the check: the outcome carries the dialog's verdict,
    // and false clears the address, turns the status red and offers only Check and Reboot.
    options.on_success = [this](std::any outcome) {
        const bool success = std::any_cast<bool>(outcome);
        if (success) check_result_.ip_address = last_ip_address;
        else check_result_.ip_address.reset();
        main_.statusbar->set(q(check_result_.prepare_text()), success ? QStringLiteral("black") : QStringLiteral("red"));
        finish(success ? Offer::all : Offer::check_and_reboot);
    };
    options.on_error = [this](const WorkerError&) { finish(Offer::check_and_reboot); };
    main_.log_frame->run_with_wait(
        [this]() -> std::any {
            // The protocol files are examined in the worker, while the dialog that shows them must
            // live on the GUI thread; the worker waits there for the dialog's result.
            DeviceLook look = StatusDialog::check_protocol_files(main_, *this);
            const StatusDialogResult result =
                call_on_gui([&] { return StatusDialog::show(main_, *this, std::move(look)); });
            return result.success;
        },
        std::move(options));
}

// ---- download ----------------------------------------------------------------

void DeviceController::download() {
    // Asked before begin(), so declining leaves the buttons as they were and needs no finish().
    if (!UnsavedChangesGuard::confirm_continue(main_)) return;
    begin();
    const std::string ip = address();
    WaitOptions options;
    options.wait_message = qtr("Downloading from device") + QLatin1Char(' ') + q(ip);
    options.on_success = [this](std::any outcome) {
        bool loaded = false;
        // A refused download returns a null pointer of this same type. The cast then succeeds, and
        // the second test is what sorts it out.
        if (auto* fetched = std::any_cast<std::shared_ptr<FetchedDownload>>(&outcome); fetched && *fetched) {
            // The document is made here, on the thread that owns it.
            try {
                // Selects the fetched protocol again, so that the calls below reach its plug-in
                // even if another one was opened in the meantime.
                main_.set_protocol((*fetched)->protocol_id);
                main_.protocol()->last_download_backup = (*fetched)->download.files;
                main_.protocol()->load_device_download((*fetched)->download, check_result_);
                // Set only after loading has returned; an exception from any call above leaves it
                // false and is reported as a failed download.
                loaded = true;
            } catch (const std::exception& e) {
                main_.log_frame->log_warn(qtr("Failed to download configuration from device") + QStringLiteral(": ") +
                                          QString::fromUtf8(e.what()));
            }
        }
        finish_download(loaded);
    };
    options.on_error = [this](const WorkerError&) { finish_download(false); };
    main_.log_frame->run_with_wait(
        [this]() -> std::any {
            std::shared_ptr<FetchedDownload> none;
            if (!is_device_available()) return none;
            // Evaluated on the GUI thread, where the handlers that change check_result_ run.
            if (!call_on_gui([this] { return is_checked(); })) {
                call_on_gui([this] { warning_step(); });
                return none;
            }
            // The worker goes on with this copy, so a later change to check_result_ cannot mix two
            // checks within one download.
            const DeviceCheckResult check = call_on_gui([this] { return check_result_; });
            if (!check.current_protocol_id) {
                main_.log(kvx::LogLevel::warning, kvx::tr("Active protocol is not detected. Press <<Check>>") + ".");
                return none;
            }
            const std::string id = *check.current_protocol_id;
            // The window is switched to the device's protocol at this point, before anything is
            // fetched, and remains there if a later step gives up.
            const bool exchanges = call_on_gui([&] {
                main_.set_protocol(id);
                return main_.protocol()->info().supports_device_io;
            });
            auto plugin = ProtocolRegistry::create(id, main_);
            if (!exchanges) {
                main_.log(kvx::LogLevel::warning, plugin->title() + " " + kvx::tr("does not support download from device"));
                return none;
            }
            auto fetched = std::make_shared<FetchedDownload>();
            // The id travels with the data, so the GUI handler needs no access to the worker's
            // variables.
            fetched->protocol_id = id;
            try {
                // The network half runs on a plug-in of its own: it reads no document.
                fetched->download = plugin->fetch_from_device(ftp_, check);
            } catch (const std::exception& e) {
                main_.log(kvx::LogLevel::warning, kvx::tr("Failed to download configuration from device") + ": " + e.what());
                return none;
            }
            // The backup is written from the received bytes before the document is loaded, so a
            // file that fails to load has still been offered to the backup.
            std::vector<BackupFileRecord> records;
            for (const auto& file : fetched->download.files) records.push_back({file.file_name, file.data});
            try {
                for (const auto& path : DeviceBackupService(DeviceBackupService::default_root())
                                            .save_download_files(records, check.hex_device_version(), ftp_.get_ip_addr()))
                    main_.log(kvx::LogLevel::info, kvx::tr("Backup saved") + ": " + path.string());
            } catch (const std::exception& e) {
                // The received file is still loaded: a failed local copy loses nothing on the device.
                main_.log(kvx::LogLevel::warning, kvx::tr("Backup failed") + ": " + e.what());
            }
            return fetched;
        },
        std::move(options));
}

void DeviceController::finish_download(bool loaded) {
    const std::string ip = ftp_.get_ip_addr();
    // Called for success and failure alike; only a loaded document updates the status bar and is
    // marked clean.
    if (loaded) {
        main_.statusbar->set(q(check_result_.prepare_text()));
        main_.log_frame->log_success(qtr("Data downloaded from device") + QStringLiteral(". ") + qtr("Address") +
                                     QStringLiteral(": ") + q(ip));
        main_.mark_config_clean(std::string("device"), std::nullopt);
    }
    // A failed download offers all buttons too, so it can be repeated without a new check.
    finish(Offer::all);
    // Does not depend on loaded: whichever protocol is open shows its default section as long as
    // it has data.
    if (kvx::BaseProtocol* plugin = main_.protocol(); plugin && plugin->has_data())
        main_.open_protocol_data(plugin->info().default_section);
}

// ---- upload ------------------------------------------------------------------

void DeviceController::upload() {
    kvx::BaseProtocol* plugin = main_.protocol();
    // Comes before begin(), so returning here leaves the button state alone.
    if (!plugin || !plugin->has_data()) {
        main_.log_frame->log_error(qtr("No data for upload to device"));
        return;
    }
    begin();
    if (!is_checked()) {
        warning_step();
        finish(Offer::check_and_reboot);
        return;
    }
    // The checked id is optional, and an empty one never equals a protocol id, so a forgotten or
    // undetected protocol ends here as well.
    if (check_result_.current_protocol_id != plugin->protocol_id()) {
        main_.log_frame->log_warn(qtr("Active device protocol does not match opened configuration. Press <<Check>>") +
                                  QStringLiteral("."));
        finish(Offer::check_and_reboot);
        return;
    }
    // An IEC 61850 configuration without revision is asked about during the upload.
    const auto* iec61850 = dynamic_cast<const IEC61850Protocol*>(plugin);
    const bool old_iec61850 = iec61850 && iec61850->data && !iec61850->data->nameplate.has_config_revision();
    if (!old_iec61850 && !plugin->is_compatible_with_device(check_result_)) {
        AppMessageBox::showerror(QStringLiteral("Error"),
                                 q(plugin->get_device_compatibility_error(check_result_).value_or("")), &main_);
        main_.log_frame->log_error(qtr("Current configuration cannot be uploaded to device"));
        finish(Offer::all);
        return;
    }

    // The setting "no_reboot" sends without a reboot and "reboot" does both, neither asking. Any
    // other value, an empty one included, opens the dialog with upload ticked and reboot unticked.
    bool send = true, reboot_after = true;
    const std::string& action = main_.app_settings.upload_after_action;
    if (action == "no_reboot") {
        reboot_after = false;
    } else if (action != "reboot") {
        const UploadOptionsState states = plugin->get_upload_options_state();
        auto state = [](OptionState s) { return s == OptionState::disable ? QStringLiteral("disable") : QStringLiteral("normal"); };
        CheckboxDialog dialog(main_.window(), {}, {QStringLiteral("Upload_param_to_dev"), QStringLiteral("Make_reboot")},
                              {true, false}, {state(states.upload), state(states.reboot)});
        const auto chosen = dialog.ask();
        // Cancelling ends the whole operation; the size test guards the two index accesses below.
        if (!chosen || chosen->size() < 2) {
            finish(Offer::all);
            return;
        }
        // The answers come in the order of the names given to the dialog: upload first, reboot
        // second.
        send = (*chosen)[0];
        reboot_after = (*chosen)[1];
    }
    // Leaving upload unticked still honours the reboot box: ticked, the device is only rebooted;
    // unticked, the operation just ends.
    if (!send) {
        after_upload(reboot_after);
        return;
    }

    const std::string ip = address();
    // The worker gets the id and not the plugin pointer, because the open plug-in may be replaced
    // while it runs.
    const std::string id = plugin->protocol_id();
    WaitOptions options;
    options.wait_message = qtr("Uploading to device") + QLatin1Char(' ') + q(ip);
    options.on_success = [this, ip, reboot_after](std::any outcome) {
        if (std::any_cast<bool>(outcome)) {
            main_.statusbar->set(q(check_result_.prepare_text()));
            main_.log_frame->log_success(qtr("Data uploaded to device") + QStringLiteral(". ") + qtr("Address") +
                                         QStringLiteral(": ") + q(ip));
            main_.mark_config_clean(std::string("device"), std::nullopt);
        } else {
            main_.log_frame->log_error(qtr("Configuration upload cancelled due to validation errors"));
        }
        after_upload(reboot_after);
    };
    options.on_error = [this](const WorkerError&) { finish(Offer::check_and_reboot); };
    // Copied so that the worker uses the same check the tests above were made against.
    const DeviceCheckResult check = check_result_;
    main_.log_frame->run_with_wait(
        [this, id, check]() -> std::any {
            // The network traffic runs on a separate plug-in instance; the open one is touched
            // only inside call_on_gui().
            auto link = ProtocolRegistry::create(id, main_);
            const DeviceIdentity identity = link->read_device_identity(ftp_, check);
            // The document is stamped, checked and written out on its own thread.
            const auto bytes = call_on_gui([&]() -> std::optional<std::string> {
                kvx::BaseProtocol* open = main_.protocol();
                // Repeats the earlier tests because the user may have closed or switched the
                // document while the identity was being read.
                if (!open || open->protocol_id() != id || !open->has_data())
                    throw std::runtime_error(kvx::tr("No data for upload to device"));
                return open->prepare_upload(identity, check);
            });
            // No bytes means that validation refused the document: nothing has been sent, and
            // false leads to the cancelled message.
            if (!bytes) return false;
            link->send_upload(ftp_, check, *bytes);
            return true;
        },
        std::move(options));
}

void DeviceController::after_upload(bool reboot_after) {
    // With a reboot to follow, finish() is not called here, so running_ is still set and the
    // buttons stay grey as the reboot begins.
    if (reboot_after) start_reboot_worker();
    else finish(Offer::all);
}

}  // namespace kvx::gui
