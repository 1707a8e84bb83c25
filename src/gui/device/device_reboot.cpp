// Reboot with its waiting rounds, and the factory reset with its backup.
#include "app/main_frame.hpp"
#include "device/device_controller.hpp"
#include "device/device_text.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/gui_thread.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/qtr.hpp"

#include <kvx/core/paths.hpp>
#include <kvx/device/device_backup_service.hpp>
#include <kvx/device/version_reply.hpp>
#include <kvx/protocols/protocol_registry.hpp>

#include <any>
#include <thread>

namespace kvx::gui {

// ---- reboot ------------------------------------------------------------------

void DeviceController::reboot() {
    // The operation is marked as running before the question is put, so each way out has to reach
    // finish: the refusal just below, or one of the two callbacks of start_reboot_worker.
    begin();
    if (!AppMessageBox::askyesno(QStringLiteral("Warning"), qtr("Are you sure to make REBOOT?"), &main_)) {
        main_.log_frame->log_warn(qtr("Reboot cancelled"));
        finish(Offer::all);
        return;
    }
    start_reboot_worker();
}

// What is offered afterwards is decided by the worker: its Offer travels in a std::any to
// on_success. The any_cast there must name exactly the type reboot_worker returns; a mismatch
// would throw std::bad_any_cast instead of ending the operation.
void DeviceController::start_reboot_worker() {
    WaitOptions options;
    options.wait_message = qtr("Rebooting device") + QLatin1Char(' ') + QString::fromStdString(address());
    options.on_success = [this](std::any offer) { finish(std::any_cast<Offer>(offer)); };
    // An unexpected error leaves the device state unknown, so only Check and
    // Reboot are offered.
    options.on_error = [this](const WorkerError&) { finish(Offer::check_and_reboot); };
    main_.log_frame->run_with_wait([this]() -> std::any { return reboot_worker(); }, std::move(options));
}

// Blocks its worker thread until the waiting rounds are over. Offer::all comes back only when the
// device did not answer and no command was sent; once send_reboot has run, any outcome returns
// check_and_reboot, so a download or upload needs a new check.
DeviceController::Offer DeviceController::reboot_worker() {
    const std::string ip = address();
    ftp_.set_ip_address(ip);
    main_.set_status(kvx::tr("Try reboot") + " " + ip + " ...", kvx::StatusColor::normal);
    // Only the greeting is caught here, as a sign that there is nothing to reboot. An exception
    // from send_reboot or wait_for_reboot leaves the function and ends in on_error.
    try {
        ftp_.welcome();
    } catch (const std::exception&) {
        const std::string text = kvx::tr("Device") + " " + ip + " " + kvx::tr("is not available");
        main_.set_status(text, kvx::StatusColor::error);
        main_.log(kvx::LogLevel::error, text);
        return Offer::all;
    }
    main_.set_status(kvx::tr("REBOOTING") + " " + ip + " !!!", kvx::StatusColor::error);
    ftp_.send_reboot();
    const auto state = [](bool up) { return up ? kvx::tr("STARTED") : kvx::tr("wait"); };
    // The callback turns each progress report into one status line. With ftp_up true, protocol_up
    // false and rounds_left 12 it reads, untranslated, "Rebooting ... Communication unit: STARTED,
    // Protocol: wait, 12 attempts remaining".
    const RebootOutcome outcome = wait_for_reboot(
        ftp_,
        [&](const RebootProgress& p) {
            main_.set_status(kvx::tr("Rebooting") + " ... " + kvx::tr("Communication unit") + ": " + state(p.ftp_up) + ", " +
                                 kvx::tr("Protocol") + ": " + state(p.protocol_up) + ", " + std::to_string(p.rounds_left) +
                                 " " + kvx::tr("attempts remaining"),
                             kvx::StatusColor::success);
        },
        reboot_timings);
    switch (outcome) {
    case RebootOutcome::completed:
        main_.set_status(kvx::tr("Reboot completed. Active protocol port is available."), kvx::StatusColor::success);
        main_.log(kvx::LogLevel::success, kvx::tr("Reboot") + " " + ip + " " +
                                              kvx::tr("completed. Current protocol configuration is active. Press <<Check>>") +
                                              " ...");
        break;
    case RebootOutcome::ftp_not_available:
    case RebootOutcome::protocol_not_ready: {
        const std::string text = kvx::tr(outcome == RebootOutcome::ftp_not_available
                                        ? "No connect. Communication unit is not available after reboot."
                                        : "Communication unit is available, but protocol ports are not ready.");
        main_.set_status(text, kvx::StatusColor::error);
        main_.log(kvx::LogLevel::error, text);
        break;
    }
    }
    return Offer::check_and_reboot;
}

// ---- factory reset -----------------------------------------------------------

void DeviceController::factory_reset() {
    if (!AppMessageBox::askyesno(QStringLiteral("Factory reset"),
                                 qtr("Reset device to factory settings? Current configuration will be overwritten."),
                                 &main_))
        return;
    // From here on both callbacks must call finish. They offer the same reduced set whatever the
    // worker achieved, because its early returns also count as success for run_with_wait.
    begin();
    WaitOptions options;
    options.wait_message = qtr("Factory reset") + QLatin1Char(' ') + QString::fromStdString(address());
    options.on_success = [this](std::any) { finish(Offer::check_and_reboot); };
    options.on_error = [this](const WorkerError&) { finish(Offer::check_and_reboot); };
    main_.log_frame->run_with_wait(
        [this]() -> std::any {
            factory_reset_worker();
            return {};
        },
        std::move(options));
}

// The order protects the device's contents: list, copy, look for templates, and only then format
// and restore. A failed listing throws out of the function before anything on the device has
// changed.
void DeviceController::factory_reset_worker() {
    const std::string ip = address();
    call_on_gui([&] { last_ip_address = ip; });
    ftp_.set_ip_address(ip);
    if (!is_device_available()) return;

    const FilesWithVersion listing = ftp_.list_files_with_version();
    const std::string backup_head = kvx::tr("Factory reset backup") + ": ";
    std::vector<BackupFileRecord> copies;
    // Files are copied one by one with a try of their own, so an unreadable file costs only its
    // own copy and a warning. The reset also goes on when no copy succeeded.
    for (const auto& name : listing.files) {
        try {
            copies.push_back({name, ftp_.download_buf_file(name)});
        } catch (const std::exception& e) {
            main_.log(kvx::LogLevel::warning, backup_head + kvx::tr("failed to copy") + " " + name + ": " + e.what());
        }
    }
    if (copies.empty()) {
        main_.log(kvx::LogLevel::warning, backup_head + kvx::tr("failed to copy any file"));
    } else {
        for (const auto& path : DeviceBackupService(DeviceBackupService::default_root()).save_factory_reset_files(copies, ip))
            main_.log(kvx::LogLevel::info, kvx::tr("Factory reset backup saved") + ": " + path.string());
    }

    const DeviceVersionReply versions = parse_device_version_reply(listing.version_tokens, 4);
    // The shared check result is written on the GUI thread and handed back as a copy. The template
    // lookup and the restore below use that copy, so they need no further access to the shared
    // object.
    const DeviceCheckResult check = call_on_gui([&] {
        check_result_.set_hex_device_version(versions.hex_device_version);
        check_result_.set_hex_comm_unit(versions.hex_comm_unit);
        check_result_.ip_address = ip;
        return check_result_;
    });

    std::vector<std::unique_ptr<BaseProtocol>> restorers;
    // A plug-in takes part if it has restore files for these versions. One that throws is logged
    // and left out; its title can still be read in the handler because the lookup throws before
    // the pointer is moved.
    for (auto& plugin : ProtocolRegistry::create_all(main_)) {
        try {
            if (!plugin->get_factory_restore_files(check).empty()) restorers.push_back(std::move(plugin));
        } catch (const std::exception& e) {
            main_.log(kvx::LogLevel::warning,
                      plugin->title() + ": " + kvx::tr("restore templates are unavailable") + ": " + e.what());
        }
    }
    // Last exit before the format: without a single plug-in that can restore something, the device
    // keeps its files.
    if (restorers.empty()) {
        main_.log(kvx::LogLevel::warning, kvx::tr("No required templates found for this device. No actions were performed."));
        return;
    }
    main_.log(kvx::LogLevel::warning, kvx::tr("Device file system will be formatted before restore"));
    // The pause gives the device time to finish formatting before files are sent to it. It blocks
    // the worker, not the window, and lasts 4000 ms unless format_wait was changed.
    ftp_.send_format();
    std::this_thread::sleep_for(format_wait);

    // Collects the titles of plug-ins whose restore returned something: titles A and B give "A,
    // B". One title is enough for the success line; a plug-in that restored nothing is simply
    // missing from it, and an exception skips the summary and ends in on_error.
    std::string restored;
    for (auto& plugin : restorers)
        if (!plugin->restore_factory_configuration(ftp_, check).empty())
            restored += (restored.empty() ? "" : ", ") + plugin->title();
    if (!restored.empty())
        main_.log(kvx::LogLevel::success, kvx::tr("Factory protocol templates restored") + ": " + restored);
    else
        main_.log(kvx::LogLevel::warning, kvx::tr("Templates found but restore was not completed"));
}

}  // namespace kvx::gui
