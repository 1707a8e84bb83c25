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
#include <QStringList>

#include <kvx/device/device_check_result.hpp>
#include <kvx/device/device_ftp_client.hpp>
#include <kvx/device/reboot_monitor.hpp>

#include <chrono>

#include <functional>
#include <string>

namespace kvx::gui {

class MainFrame;

class DeviceController : public QObject {
    Q_OBJECT
public:
    explicit DeviceController(MainFrame& main);

    /// "all_enable" / "all_disable" act on the four device buttons; otherwise
    /// `disable` is disabled, then `enable` enabled. Unknown names are ignored.
    void switch_buttons(const QStringList& enable = {}, const QStringList& disable = {}, const QString& mode = {});
    /// Probes the FTP port of the address field's device; logs when closed.
    bool is_device_available();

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

private:
    bool is_checked() const;
    void warning_step();
    void finish_download(bool loaded);
    void after_upload(bool reboot);
    /// Starts the reboot worker; `done` runs on the GUI thread when it ends.
    void start_reboot_worker(std::function<void()> done);
    void reboot_worker();
    void factory_reset_worker();
    std::filesystem::path back_up_replaced_file(const std::string& remote_path, const std::string& bytes);

    MainFrame& main_;
    DeviceFtpClient ftp_;
    DeviceCheckResult check_result_;
};

}  // namespace kvx::gui
