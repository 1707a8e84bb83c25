#pragma once
// The five device operations of the toolbar and the Device menu: check (which
// also selects the active protocol), download, upload, reboot and factory
// reset. Network work runs on workers of the log panel (run_with_wait); every
// step that touches the window, the log or a document runs on the GUI thread.
// A download's worker hands back the received bytes and the GUI thread loads
// them through the plug-in; an upload's document is stamped, checked and
// serialised on the GUI thread and only its bytes go to the worker.
#include <QObject>
#include <QString>
#include <QSet>
#include <QStringList>

#include <kvx/device/device_check_result.hpp>
#include <kvx/device/device_ftp_client.hpp>
#include <kvx/device/reboot_monitor.hpp>

#include <chrono>

#include <functional>
#include <string>

namespace kvx::gui {

class MainFrame;

/// The device operations, one at a time.
enum class DeviceOperation { check, download, upload, reboot, factory_reset };

class DeviceController : public QObject {
    Q_OBJECT
public:
    explicit DeviceController(MainFrame& main);

    /// "all_enable" / "all_disable" act on the four device buttons; otherwise
    /// `disable` is disabled, then `enable` enabled. Unknown names are ignored.
    /// What is offered this way holds for the buttons, the Device menu and the
    /// shortcuts alike, and only while no operation runs.
    void switch_buttons(const QStringList& enable = {}, const QStringList& disable = {}, const QString& mode = {});
    /// Probes the FTP port of the address field's device; logs when closed.
    bool is_device_available();

    /// The one way the toolbar, the Device menu and the shortcuts start an
    /// operation: nothing happens while another one runs or while the
    /// operation is not offered (its button is disabled).
    void start(DeviceOperation operation);
    /// True while `operation` may be started now.
    bool can_start(DeviceOperation operation) const;
    /// True from the start of an operation (its first question included) to its end.
    bool running() const { return running_; }

    void check();
    void download();
    void upload();
    void reboot();
    void factory_reset();

    /// The program's one device client. Its ports are the device's unless a
    /// site (or a test) maps them elsewhere.
    DeviceFtpClient& ftp() { return ftp_; }
    /// Replaces the client (address, ports, login, limits); every file it
    /// replaces on the device is still backed up first.
    void set_client(DeviceFtpClient client);
    /// The result of the last check (or factory reset).
    DeviceCheckResult& device_check_result() { return check_result_; }
    /// The address the last check or factory reset was started for.
    std::string last_ip_address;

    /// The pauses of a reboot (after the command, between rounds) and of a
    /// factory reset after the format: the device's, unless a test shortens them.
    RebootTimings reboot_timings;
    std::chrono::milliseconds format_wait{4000};

    /// Text of the address field without surrounding blanks.
    std::string address() const;

    /// Makes the client use `ports` (the settings' device ports).
    void use_ports(const DevicePorts& ports);
    /// Forgets the device's active protocol (the configuration was closed): a
    /// download then asks for a check first.
    void forget_active_protocol();

private:
    /// What stays offered after an operation: every operation, or only those
    /// that need no checked device (check, reboot, factory reset).
    enum class Offer { all, check_and_reboot };
    /// Marks an operation as running: nothing else is offered until `finish`.
    void begin();
    void finish(Offer offer);
    /// Applies the offered operations to the toolbar buttons.
    void show_offer();

    bool is_checked() const;
    void warning_step();
    void finish_download(bool loaded);
    void after_upload(bool reboot);
    /// Starts the reboot worker; the operation ends when it does.
    void start_reboot_worker();
    /// Answers what stays offered after the reboot.
    Offer reboot_worker();
    void factory_reset_worker();
    std::filesystem::path back_up_replaced_file(const std::string& remote_path, const std::string& bytes);

    MainFrame& main_;
    DeviceFtpClient ftp_;
    DeviceCheckResult check_result_;
    bool running_ = false;
    /// The operations offered while none runs (the buttons' names).
    QSet<QString> offered_;
};

}  // namespace kvx::gui
