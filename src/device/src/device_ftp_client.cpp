/*
 * Carries out FTP operations on one device and makes replacing a file reversible. Simple
 * operations hand a lambda to with_connection, while probe_welcome and put_back open their own
 * connection and let SessionEnd finish it. With a backup callback set, an upload first reads and
 * backs up the current file, then sends the new one and checks what was stored. If a later step
 * fails, put_back restores the earlier state over a new connection and reports the result by
 * throwing.
 */
#include "kvx/device/device_ftp_client.hpp"

#include <algorithm>
#include <cctype>

#include "kvx/device/diagnostics.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/device/version_reply.hpp"
#include "kvx/net/timed_connection.hpp"

namespace kvx {

namespace {
// Applies to the port probes here, whatever time-out the FTP options carry.
constexpr std::chrono::seconds PROBE_TIMEOUT{2};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

DeviceFtpClient::DeviceFtpClient(std::string ip_address, int port, FtpLogin login, FtpOptions options)
    : ip_address_(std::move(ip_address)), port_(port), login_(std::move(login)), options_(options) {}

bool DeviceFtpClient::is_port_open(const std::string& ip, int port) {
    return FtpClient::is_port_open(ip, port, PROBE_TIMEOUT);
}

std::unique_ptr<FtpClient> DeviceFtpClient::open_connection(const FtpOptions& options,
                                                            const net::OperationControl& control) const {
    auto ftp = std::make_unique<FtpClient>(ip_address_, port_, login_, options);
    // Set before connect, so that a cancel also reaches the connection attempts and the login.
    ftp->set_operation_control(control);
    control.waiting("Probing FTP port " + std::to_string(port_) + " on " + ip_address_);
    // A short probe comes first so that a closed port fails within about two seconds instead of
    // going through the retries of connect.
    if (!net::probe_tcp_port(ip_address_, port_, PROBE_TIMEOUT, control))
        throw FtpNetworkError("FTP port " + std::to_string(port_) + " on " + ip_address_ + " is closed");
    ftp->connect();
    return ftp;
}

// Runs during stack unwinding too, so an exception from quit is logged and not let out: a throwing
// destructor would end the program. The object must be declared after the client it refers to, so
// that it is destroyed first.
DeviceFtpClient::SessionEnd::~SessionEnd() {
    // After a cancel the session is not ended politely: that would wait again.
    if (!ftp.logged_in() || ftp.operation_control().cancelled()) {
        ftp.close();
        return;
    }
    try {
        ftp.quit();
    } catch (const std::exception& e) {
        device_diagnostic(std::string("FTP disconnect error: ") + e.what());
        ftp.close();
    }
}

// An FtpError from the command itself is only logged, so a normal return does not prove that the
// device carried the command out. Errors raised before the lambda runs are not covered by this
// catch.
void DeviceFtpClient::send_vendor_command(std::string_view command, std::string_view label) {
    with_connection([&](FtpClient& ftp) {
        try {
            ftp.send_void_command(command);
        } catch (const FtpError& e) {
            // The device may drop the connection instead of answering.
            device_diagnostic(std::string(label) + " command response: " + e.what());
        }
    });
}

// Goes out as a bare command line: no data connection is opened and no file content follows.
void DeviceFtpClient::send_reboot() { send_vendor_command("STOR reboot.com", "REBOOT"); }

void DeviceFtpClient::send_format() { send_vendor_command("STOR format.com", "FORMAT"); }

FilesWithVersion DeviceFtpClient::list_files_with_version() {
    return with_connection([&](FtpClient& ftp) {
        try {
            FilesWithVersion result;
            result.files = ftp.list_files();
            result.version_tokens = version_reply_tokens(ftp.send_void_command("GVER").text);
            return result;
        } catch (const std::exception& e) {
            // The text "0xff" in an error from either the listing or GVER is taken as the sign of
            // a damaged file system. Other errors are rethrown with their type intact.
            if (std::string_view(e.what()).find("0xff") == std::string_view::npos) throw;
            throw DamagedFileSystemError(std::string("Device file system is damaged: ") + e.what());
        }
    });
}

void DeviceFtpClient::rename(const std::string& old_name, const std::string& new_name) {
    with_connection([&](FtpClient& ftp) { ftp.rename(old_name, new_name); });
}

void DeviceFtpClient::delete_file(const std::string& file_name) {
    with_connection([&](FtpClient& ftp) { ftp.delete_file(file_name); });
}

std::string DeviceFtpClient::welcome() {
    return with_connection([](FtpClient& ftp) { return ftp.welcome(); });
}

std::string DeviceFtpClient::probe_welcome(std::chrono::milliseconds limit) {
    // Changes a copy, so later operations keep the normal time-out and retries. The port probe in
    // open_connection has its own time-out, which comes on top of the limit.
    FtpOptions once = options_;
    once.timeout = limit;
    once.retries = 1;
    once.retry_delay = std::chrono::milliseconds(0);
    auto ftp = open_connection(once, operation_);
    SessionEnd end{*ftp};
    return ftp->welcome();
}

std::string DeviceFtpClient::download_buf_file(const std::string& remote_path) {
    return with_connection([&](FtpClient& ftp) { return ftp.download_buf_file(remote_path); });
}

// Gives the file's present content and the path of its backup. No bytes at all means that the
// device has no such file, which differs from an empty file. Any other read error, or a failed
// backup, throws before the upload has sent anything.
DeviceFtpClient::KeptFile DeviceFtpClient::keep_current(FtpClient& ftp, const std::string& remote_path) const {
    KeptFile kept;
    try {
        kept.bytes = ftp.download_buf_file(remote_path);
    } catch (const FtpPermError& e) {
        // 550: the file is not there, so nothing is replaced.
        if (std::string_view(e.what()).substr(0, 3) != "550")
            throw FtpError("Cannot read " + remote_path + " for its backup: " + e.what());
    } catch (const FtpError& e) {
        throw FtpError("Cannot read " + remote_path + " for its backup: " + describe_error(e));
    }
    if (kept.bytes) {
        try {
            kept.backup = replaced_file_backup_(remote_path, *kept.bytes);
        } catch (const std::exception& e) {
            throw FtpError("Backup of " + remote_path + " failed, the device file was not replaced: " +
                           describe_error(e));
        }
    }
    return kept;
}

// When the device reports a size, the length alone decides. Only without a size is the file read
// back and compared byte by byte.
void DeviceFtpClient::check_stored(FtpClient& ftp, const std::string& remote_path, std::string_view bytes) {
    ftp.operation_control().waiting("Checking " + remote_path + " on " + ftp.where());
    std::optional<std::size_t> stored = ftp.file_size(remote_path);
    if (stored && *stored == bytes.size()) return;
    if (!stored) {
        // The device does not tell sizes: read the file back.
        const std::string back = ftp.download_buf_file(remote_path);
        if (back == bytes) return;
        stored = back.size();
    }
    throw FtpError(remote_path + " on the device does not match what was sent (" + std::to_string(*stored) +
                   " bytes stored of " + std::to_string(bytes.size()) + ")");
}

void DeviceFtpClient::upload_buf_file(const std::string& remote_path, std::string_view bytes) {
    // Declared outside the lambda because it is needed after the connection has ended. It gets a
    // value only once keep_current has succeeded, so an empty one means there is nothing to undo.
    std::optional<KeptFile> kept;
    try {
        with_connection([&](FtpClient& ftp) {
            if (replaced_file_backup_) kept = keep_current(ftp, remote_path);
            ftp.upload_buf_file(remote_path, bytes);
            // Checking inside the same block makes a mismatch count as a failed upload, which also
            // leads to put_back.
            check_stored(ftp, remote_path, bytes);
        });
    } catch (...) {
        if (!kept) throw;  // nothing was sent, or there is nothing to put back
        // put_back ends by throwing whatever its outcome, so a failed upload never returns
        // normally.
        put_back(remote_path, *kept, std::current_exception());
    }
}

void DeviceFtpClient::put_back(const std::string& remote_path, const KeptFile& kept,
                               std::exception_ptr failure) const {
    bool cancelled = false;
    std::string text = "Upload of " + remote_path + " failed";
    try {
        // Rethrowing recovers the type of the failure, which decides the exception thrown at the
        // end.
        std::rethrow_exception(failure);
    } catch (const net::OperationCancelled&) {
        cancelled = true;
        text = "Upload of " + remote_path + " cancelled";
    } catch (const std::exception& e) {
        text += ": " + describe_error(e);
    }
    const std::string backup = kept.backup.string();
    // Changed only after the last step of a branch has succeeded, so an exception on the way
    // leaves it at failed.
    PutBack outcome = PutBack::failed;
    try {
        // Putting the file back is what makes a failure safe: a requested stop
        // does not skip it (every wait still has its time-out).
        net::OperationControl uncancelled;
        uncancelled.on_waiting = operation_.on_waiting;
        // A new session is needed because a failed transfer closes the old one or may leave it out
        // of step.
        auto ftp = open_connection(options_, uncancelled);
        SessionEnd end{*ftp};
        uncancelled.waiting("Putting back the previous " + remote_path + " on " + ftp->where());
        std::optional<std::string> now;
        try {
            now = ftp->download_buf_file(remote_path);
        } catch (const FtpPermError& e) {
            if (std::string_view(e.what()).substr(0, 3) != "550") throw;
        }
        // Two absent values also compare equal: if there was no file before and there is none now,
        // no delete is tried.
        if (now == kept.bytes) {
            outcome = PutBack::unchanged;
        } else if (kept.bytes) {
            // Sends the bytes still held in memory; the check that follows throws on a mismatch,
            // so restored is set only for a verified file.
            ftp->upload_buf_file(remote_path, *kept.bytes);
            check_stored(*ftp, remote_path, *kept.bytes);
            outcome = PutBack::restored;
        } else {
            ftp->delete_file(remote_path);
            outcome = PutBack::removed;
        }
    } catch (const std::exception& e) {
        text += ". Putting back the previous " + remote_path + " failed too (" + describe_error(e) +
                "): the device's file may be incomplete";
        if (!backup.empty()) text += "; its backup is " + backup + ", upload it before rebooting the device";
    }
    switch (outcome) {
        case PutBack::unchanged:
            text += ". The device kept its previous " + remote_path;
            if (!backup.empty()) text += " (backup: " + backup + ")";
            break;
        case PutBack::restored:
            text += ". The previous " + remote_path + " was put back on the device from its backup " + backup;
            break;
        case PutBack::removed:
            text += ". The device had no " + remote_path + " before; what arrived was removed";
            break;
        case PutBack::failed: break;
    }
    // A cancel stays a cancel for the caller, with the outcome told only in its text.
    // UploadFailedError also carries the outcome and the backup path as values.
    if (cancelled) throw net::OperationCancelled(text);
    throw UploadFailedError(text, outcome, kept.backup);
}

std::optional<int> DeviceFtpClient::is_work_protocol_available(std::optional<std::vector<int>> ports) const {
    // Ports are tried in order and the first open one wins. A given list replaces the default even
    // when it is empty, and then the result is nullopt.
    for (int port : ports ? *ports : work_protocol_ports_)
        if (net::probe_tcp_port(ip_address_, port, PROBE_TIMEOUT, operation_)) return port;
    return std::nullopt;
}

bool DeviceFtpClient::is_ftp_available() const {
    return net::probe_tcp_port(ip_address_, port_, PROBE_TIMEOUT, operation_);
}

std::string DeviceFtpClient::get_serial_hex_from_modbus() const {
    return read_modbus_serial_hex(ip_address_, modbus_port_);
}

std::string DeviceFtpClient::get_device_identity_mac(std::optional<std::string_view> device_hex_version) const {
    return make_device_identity_mac(device_hex_version, get_serial_hex_from_modbus());
}

std::string make_device_identity_mac(std::optional<std::string_view> device_hex_version,
                                     std::string_view serial_hex) {
    std::string serial = upper(serial_hex.empty() ? "0000" : serial_hex);
    // The last four serial digits are used, padded on the left if there are fewer: "7b" becomes
    // "007B". Version "0A010203" with serial "12345678" gives "00-80-E1-0A-56-78".
    if (serial.size() < 4) serial.insert(0, 4 - serial.size(), '0');
    serial = serial.substr(serial.size() - 4);
    std::string version_byte = "00";
    // A version shorter than two characters leaves this byte at "00".
    if (device_hex_version && device_hex_version->size() >= 2) version_byte = upper(device_hex_version->substr(0, 2));
    return "00-80-E1-" + version_byte + "-" + serial.substr(0, 2) + "-" + serial.substr(2, 2);
}

}  // namespace kvx
