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

const QStringList CHECK_AND_REBOOT{QStringLiteral("Check"), QStringLiteral("Reboot")};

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
           DEVICE_FTP_PORT, configured_login()) {
    set_client(ftp_);
}

void DeviceController::set_client(DeviceFtpClient client) {
    ftp_ = std::move(client);
    // No device file is replaced before its bytes are kept under bkp_dev.
    ftp_.set_replaced_file_backup(
        [this](const std::string& remote_path, const std::string& bytes) { return back_up_replaced_file(remote_path, bytes); });
}

std::filesystem::path DeviceController::back_up_replaced_file(const std::string& remote_path, const std::string& bytes) {
    const std::string name = std::filesystem::path(remote_path).filename().string();
    const auto paths = DeviceBackupService(DeviceBackupService::default_root())
                           .save_download_files({{name, bytes}}, check_result_.hex_device_version(), ftp_.get_ip_addr());
    for (const auto& path : paths) main_.log(kvx::LogLevel::info, kvx::tr("Backup saved") + ": " + path.string());
    return paths.empty() ? std::filesystem::path() : paths.front();
}

std::string DeviceController::address() const {
    return call_on_gui([this] { return main_.ip_widget ? main_.ip_widget->currentText().trimmed().toStdString() : std::string(); });
}

void DeviceController::switch_buttons(const QStringList& enable, const QStringList& disable, const QString& mode) {
    auto set = [this](const QString& name, bool on) {
        const auto it = main_.FTP_buttons.find(name);
        if (it != main_.FTP_buttons.end() && it->second) it->second->setEnabled(on);
    };
    if (mode == QLatin1String("all_enable") || mode == QLatin1String("all_disable")) {
        for (const auto& [name, button] : main_.FTP_buttons)
            if (button) button->setEnabled(mode == QLatin1String("all_enable"));
        return;
    }
    for (const auto& name : disable) set(name, false);
    for (const auto& name : enable) set(name, true);
}

bool DeviceController::is_device_available() {
    const std::string ip = address();
    if (DeviceFtpClient::is_port_open(ip, ftp_.port())) return true;
    main_.log(kvx::LogLevel::error, device_unavailable_text(ip).toStdString());
    return false;
}

bool DeviceController::is_checked() const {
    return ftp_.get_ip_addr() == address() && check_result_.hex_device_version().has_value();
}

void DeviceController::warning_step() {
    main_.statusbar->set(qtr("IP address is changed !!! Press button <<Check>>, please!!!"), QStringLiteral("red"));
    main_.log_frame->log_warn(qtr("Device") + QLatin1Char(' ') + q(address()) + QLatin1Char(' ') +
                              qtr("is not checked ! Press <<Check>>") + QStringLiteral(" ..."));
    switch_buttons(CHECK_AND_REBOOT);
}

// ---- check -------------------------------------------------------------------

void DeviceController::check() {
    switch_buttons({}, {}, QStringLiteral("all_disable"));
    const std::string ip = address();
    main_.statusbar->set(qtr("Checking device") + QStringLiteral("..."));
    last_ip_address = ip;
    ftp_.set_ip_address(ip);
    if (!is_device_available()) {
        check_result_.ip_address.reset();
        main_.statusbar->set(qtr("Device is not available"), QStringLiteral("red"));
        switch_buttons(CHECK_AND_REBOOT);
        return;
    }
    WaitOptions options;
    options.wait_message = qtr("Checking device") + QLatin1Char(' ') + q(ip);
    options.on_success = [this](std::any outcome) {
        const bool success = std::any_cast<bool>(outcome);
        if (success) check_result_.ip_address = last_ip_address;
        else check_result_.ip_address.reset();
        main_.statusbar->set(q(check_result_.prepare_text()), success ? QStringLiteral("black") : QStringLiteral("red"));
        if (success) switch_buttons({}, {}, QStringLiteral("all_enable"));
        else switch_buttons(CHECK_AND_REBOOT);
    };
    options.on_error = [this](const WorkerError&) { switch_buttons(CHECK_AND_REBOOT); };
    main_.log_frame->run_with_wait(
        [this]() -> std::any {
            DeviceLook look = StatusDialog::check_protocol_files(main_, *this);
            const StatusDialogResult result =
                call_on_gui([&] { return StatusDialog::show(main_, *this, std::move(look)); });
            return result.success;
        },
        std::move(options));
}

// ---- download ----------------------------------------------------------------

void DeviceController::download() {
    if (!UnsavedChangesGuard::confirm_continue(main_)) return;
    switch_buttons({}, {}, QStringLiteral("all_disable"));
    const std::string ip = address();
    WaitOptions options;
    options.wait_message = qtr("Downloading from device") + QLatin1Char(' ') + q(ip);
    options.on_success = [this](std::any outcome) {
        bool loaded = false;
        if (auto* fetched = std::any_cast<std::shared_ptr<FetchedDownload>>(&outcome); fetched && *fetched) {
            // The document is made here, on the thread that owns it.
            try {
                main_.set_protocol((*fetched)->protocol_id);
                main_.protocol()->last_download_backup = (*fetched)->download.files;
                main_.protocol()->load_device_download((*fetched)->download, check_result_);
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
            if (!call_on_gui([this] { return is_checked(); })) {
                call_on_gui([this] { warning_step(); });
                return none;
            }
            const DeviceCheckResult check = call_on_gui([this] { return check_result_; });
            if (!check.current_protocol_id) {
                main_.log(kvx::LogLevel::warning, kvx::tr("Active protocol is not detected. Press <<Check>>") + ".");
                return none;
            }
            const std::string id = *check.current_protocol_id;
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
            fetched->protocol_id = id;
            try {
                // The network half runs on a plug-in of its own: it reads no document.
                fetched->download = plugin->fetch_from_device(ftp_, check);
            } catch (const std::exception& e) {
                main_.log(kvx::LogLevel::warning, kvx::tr("Failed to download configuration from device") + ": " + e.what());
                return none;
            }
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
    if (loaded) {
        main_.statusbar->set(q(check_result_.prepare_text()));
        main_.log_frame->log_success(qtr("Data downloaded from device") + QStringLiteral(". ") + qtr("Address") +
                                     QStringLiteral(": ") + q(ip));
        main_.mark_config_clean(std::string("device"), std::nullopt);
    }
    switch_buttons({}, {}, QStringLiteral("all_enable"));
    if (kvx::BaseProtocol* plugin = main_.protocol(); plugin && plugin->has_data())
        main_.open_protocol_data(plugin->info().default_section);
}

// ---- upload ------------------------------------------------------------------

void DeviceController::upload() {
    kvx::BaseProtocol* plugin = main_.protocol();
    if (!plugin || !plugin->has_data()) {
        main_.log_frame->log_error(qtr("No data for upload to device"));
        return;
    }
    switch_buttons({}, {}, QStringLiteral("all_disable"));
    if (!is_checked()) {
        warning_step();
        return;
    }
    if (check_result_.current_protocol_id != plugin->protocol_id()) {
        main_.log_frame->log_warn(qtr("Active device protocol does not match opened configuration. Press <<Check>>") +
                                  QStringLiteral("."));
        switch_buttons(CHECK_AND_REBOOT);
        return;
    }
    // An IEC 61850 configuration without revision is asked about during the upload.
    const auto* iec61850 = dynamic_cast<const IEC61850Protocol*>(plugin);
    const bool old_iec61850 = iec61850 && iec61850->data && !iec61850->data->nameplate.has_config_revision();
    if (!old_iec61850 && !plugin->is_compatible_with_device(check_result_)) {
        AppMessageBox::showerror(QStringLiteral("Error"),
                                 q(plugin->get_device_compatibility_error(check_result_).value_or("")), &main_);
        main_.log_frame->log_error(qtr("Current configuration cannot be uploaded to device"));
        switch_buttons({}, {}, QStringLiteral("all_enable"));
        return;
    }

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
        if (!chosen || chosen->size() < 2) {
            switch_buttons({}, {}, QStringLiteral("all_enable"));
            return;
        }
        send = (*chosen)[0];
        reboot_after = (*chosen)[1];
    }
    if (!send) {
        if (reboot_after) after_upload(true);
        else switch_buttons({}, {}, QStringLiteral("all_enable"));
        return;
    }

    const std::string ip = address();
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
    options.on_error = [this](const WorkerError&) { switch_buttons(CHECK_AND_REBOOT); };
    const DeviceCheckResult check = check_result_;
    main_.log_frame->run_with_wait(
        [this, id, check]() -> std::any {
            auto link = ProtocolRegistry::create(id, main_);
            const DeviceIdentity identity = link->read_device_identity(ftp_, check);
            // The document is stamped, checked and written out on its own thread.
            const auto bytes = call_on_gui([&]() -> std::optional<std::string> {
                kvx::BaseProtocol* open = main_.protocol();
                if (!open || open->protocol_id() != id || !open->has_data())
                    throw std::runtime_error(kvx::tr("No data for upload to device"));
                return open->prepare_upload(identity, check);
            });
            if (!bytes) return false;
            link->send_upload(ftp_, check, *bytes);
            return true;
        },
        std::move(options));
}

void DeviceController::after_upload(bool reboot_after) {
    if (reboot_after) start_reboot_worker([this] { switch_buttons(CHECK_AND_REBOOT); });
    else switch_buttons({}, {}, QStringLiteral("all_enable"));
}

}  // namespace kvx::gui
