#pragma once
// The device-level client the program holds. It remembers the device address;
// every operation (except the port probes) opens its own FTP connection, does
// its commands and closes the connection again.
//
// Cancelling and following an operation from another thread (the window's
// Cancel button): before starting it, give the client an OperationControl
// holding the token of your std::stop_source and, if wanted, a listener of
// progress texts; `request_stop()` then ends the running operation within
// about a tenth of a second with net::OperationCancelled (see
// kvx/net/operation_control.hpp). An upload that is cancelled leaves the
// device's file as it was.
//
//     std::stop_source stop;
//     device.set_operation_control({stop.get_token(), [](const std::string& what) { show(what); }});
//     worker: device.upload_buf_file(...);   // Cancel button: stop.request_stop();
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/device/ftp_client.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/device/modbus_serial.hpp"

#include "kvx/core/device_ports.hpp"

namespace kvx {

/// TCP ports of the device's IEC 61850 (MMS), IEC 104 and DNP3 servers, probed
/// in this order.
inline constexpr std::array<int, 3> WORK_PROTOCOL_PORTS = {DevicePorts{}.iec61850, DevicePorts{}.iec104,
                                                          DevicePorts{}.dnp3};

/// Result of a listing with the version reply.
struct FilesWithVersion {
    std::vector<std::string> files;
    std::vector<std::string> version_tokens;  // see version_reply.hpp
};

/// The device answered a listing or the version query with "0xff": its file
/// system is damaged. Only a format (`send_format`) mends it, and that erases
/// every file, so the caller asks first.
struct DamagedFileSystemError : FtpError {
    using FtpError::FtpError;
};

/// Called with a device file's current bytes before an upload replaces it; it
/// must keep them (write a backup) and answer where, or throw, which stops the
/// upload.
using ReplacedFileBackup =
    std::function<std::filesystem::path(const std::string& remote_path, const std::string& bytes)>;

/// What became of the device's file after an upload that failed.
enum class PutBack {
    unchanged,  // the device still had its previous file
    restored,   // the previous file was uploaded again from its backup and checked
    removed,    // there was no previous file; what arrived was deleted
    failed,     // putting it back failed too: the device's file may be incomplete
};

/// An upload failed (the transfer, or the check of what the device stored)
/// after the device's file was backed up; the text says what happened, what
/// became of the device's file and where its backup is.
struct UploadFailedError : FtpError {
    UploadFailedError(const std::string& text, PutBack put_back, std::filesystem::path backup)
        : FtpError(text), put_back(put_back), backup(std::move(backup)) {}
    PutBack put_back;
    std::filesystem::path backup;
};

class DeviceFtpClient {
public:
    explicit DeviceFtpClient(std::string ip_address, int port = DEVICE_FTP_PORT,
                             FtpLogin login = FtpLogin::configured(), FtpOptions options = {});

    void set_ip_address(std::string ip_address) { ip_address_ = std::move(ip_address); }
    std::string get_ip_addr() const { return ip_address_; }
    int port() const { return port_; }
    void set_port(int port) { port_ = port; }

    /// Ports of the protocol servers and of Modbus/TCP; the device's defaults
    /// unless a test or a port-forwarded site maps them elsewhere.
    void set_work_protocol_ports(std::vector<int> ports) { work_protocol_ports_ = std::move(ports); }
    const std::vector<int>& work_protocol_ports() const { return work_protocol_ports_; }
    void set_modbus_port(int port) { modbus_port_ = port; }
    int modbus_port() const { return modbus_port_; }
    const FtpOptions& options() const { return options_; }

    /// Every operation started from now on can be stopped through `control`
    /// and reports what it waits for (see the top of this file).
    void set_operation_control(net::OperationControl control) { operation_ = std::move(control); }
    const net::OperationControl& operation_control() const { return operation_; }

    /// `FtpClient::is_port_open` with its two-second timeout.
    static bool is_port_open(const std::string& ip, int port);

    /// Runs `operation(FtpClient&)` on a fresh connection: probe the FTP port
    /// ("FTP port {port} on {ip} is closed"), connect with retries, then end the
    /// session whatever happened (QUIT after a login, close otherwise). Errors
    /// of ending go to the console and never replace the operation's outcome.
    template <class Operation>
    auto with_connection(Operation&& operation) {
        auto ftp = open_connection(options_, operation_);
        SessionEnd end{*ftp};
        return operation(*ftp);
    }

    void send_reboot();
    void send_format();
    /// NLST then "GVER" on one connection; the version tokens come from the
    /// last line of the reply. When either fails with a text that names "0xff"
    /// it throws DamagedFileSystemError and changes nothing.
    FilesWithVersion list_files_with_version();
    void rename(const std::string& old_name, const std::string& new_name);
    void delete_file(const std::string& file_name);
    /// The greeting the service sent on connecting (begins with 220 when up).
    std::string welcome();
    /// The greeting on a single attempt in which nothing waits longer than
    /// `limit`: a probe of a device that may still be starting.
    std::string probe_welcome(std::chrono::milliseconds limit);
    std::string download_buf_file(const std::string& remote_path);
    /// Replaces the device file. With a backup set (`set_replaced_file_backup`)
    /// the file's current bytes are read and handed to it first, on the same
    /// connection; when the file cannot be read (other than by being absent) or
    /// the backup fails, nothing is uploaded and the error says why.
    /// After the upload, what the device stored is checked against what was
    /// sent: its size (SIZE), or its bytes read back where SIZE is not known.
    /// When the transfer or the check fails (or is cancelled) after a backup
    /// was taken, the device's previous file is put back on a fresh connection,
    /// even after a cancel, and UploadFailedError (OperationCancelled after a
    /// cancel) says so.
    void upload_buf_file(const std::string& remote_path, std::string_view bytes);
    void set_replaced_file_backup(ReplacedFileBackup backup) { replaced_file_backup_ = std::move(backup); }

    /// The first open port of `ports` (the work protocol ports by default).
    std::optional<int> is_work_protocol_available(std::optional<std::vector<int>> ports = {}) const;
    bool is_ftp_available() const;

    /// Serial number over Modbus/TCP, four hex digits ("0000" without one).
    std::string get_serial_hex_from_modbus() const;
    /// "00-80-E1-VV-SS-SS": firmware major byte and the serial number.
    std::string get_device_identity_mac(std::optional<std::string_view> device_hex_version) const;

private:
    struct SessionEnd {
        FtpClient& ftp;
        ~SessionEnd();
    };
    /// The device's file before an upload: its bytes (none when absent) and its backup.
    struct KeptFile {
        std::optional<std::string> bytes;
        std::filesystem::path backup;
    };
    std::unique_ptr<FtpClient> open_connection(const FtpOptions& options, const net::OperationControl& control) const;
    void send_vendor_command(std::string_view command, std::string_view label);
    KeptFile keep_current(FtpClient& ftp, const std::string& remote_path) const;
    /// Throws when the device's file is not `bytes`.
    static void check_stored(FtpClient& ftp, const std::string& remote_path, std::string_view bytes);
    /// Puts `kept` back after `failure`; throws the error that tells the user.
    [[noreturn]] void put_back(const std::string& remote_path, const KeptFile& kept, std::exception_ptr failure) const;

    std::string ip_address_;
    int port_;
    FtpLogin login_;
    FtpOptions options_;
    std::vector<int> work_protocol_ports_{WORK_PROTOCOL_PORTS.begin(), WORK_PROTOCOL_PORTS.end()};
    int modbus_port_ = DEVICE_MODBUS_PORT;
    ReplacedFileBackup replaced_file_backup_;
    net::OperationControl operation_;
};

/// The identity MAC from a firmware version and a serial number.
std::string make_device_identity_mac(std::optional<std::string_view> device_hex_version,
                                     std::string_view serial_hex);

}  // namespace kvx
