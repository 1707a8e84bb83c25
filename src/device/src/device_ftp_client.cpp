#include "kvx/device/device_ftp_client.hpp"

#include <algorithm>
#include <cctype>

#include "kvx/device/diagnostics.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/device/version_reply.hpp"

namespace kvx {

namespace {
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

std::unique_ptr<FtpClient> DeviceFtpClient::open_connection(const FtpOptions& options) const {
    auto ftp = std::make_unique<FtpClient>(ip_address_, port_, login_, options);
    if (!is_port_open(ip_address_, port_))
        throw FtpNetworkError("FTP port " + std::to_string(port_) + " on " + ip_address_ + " is closed");
    ftp->connect();
    return ftp;
}

DeviceFtpClient::SessionEnd::~SessionEnd() {
    if (!ftp.logged_in()) {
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
    FtpOptions once = options_;
    once.timeout = limit;
    once.retries = 1;
    once.retry_delay = std::chrono::milliseconds(0);
    auto ftp = open_connection(once);
    SessionEnd end{*ftp};
    return ftp->welcome();
}

std::string DeviceFtpClient::download_buf_file(const std::string& remote_path) {
    return with_connection([&](FtpClient& ftp) { return ftp.download_buf_file(remote_path); });
}

void DeviceFtpClient::upload_buf_file(const std::string& remote_path, std::string_view bytes) {
    with_connection([&](FtpClient& ftp) {
        if (replaced_file_backup_) {
            std::optional<std::string> current;
            try {
                current = ftp.download_buf_file(remote_path);
            } catch (const FtpPermError& e) {
                // 550: the file is not there, so nothing is replaced.
                if (std::string_view(e.what()).substr(0, 3) != "550")
                    throw FtpError("Cannot read " + remote_path + " for its backup: " + e.what());
            } catch (const FtpError& e) {
                throw FtpError("Cannot read " + remote_path + " for its backup: " + describe_error(e));
            }
            if (current) {
                try {
                    replaced_file_backup_(remote_path, *current);
                } catch (const std::exception& e) {
                    throw FtpError("Backup of " + remote_path + " failed, the device file was not replaced: " +
                                   describe_error(e));
                }
            }
        }
        ftp.upload_buf_file(remote_path, bytes);
    });
}

std::optional<int> DeviceFtpClient::is_work_protocol_available(std::optional<std::vector<int>> ports) const {
    for (int port : ports ? *ports : work_protocol_ports_)
        if (is_port_open(ip_address_, port)) return port;
    return std::nullopt;
}

bool DeviceFtpClient::is_ftp_available() const { return is_port_open(ip_address_, port_); }

std::string DeviceFtpClient::get_serial_hex_from_modbus() const {
    return read_modbus_serial_hex(ip_address_, modbus_port_);
}

std::string DeviceFtpClient::get_device_identity_mac(std::optional<std::string_view> device_hex_version) const {
    return make_device_identity_mac(device_hex_version, get_serial_hex_from_modbus());
}

std::string make_device_identity_mac(std::optional<std::string_view> device_hex_version,
                                     std::string_view serial_hex) {
    std::string serial = upper(serial_hex.empty() ? "0000" : serial_hex);
    if (serial.size() < 4) serial.insert(0, 4 - serial.size(), '0');
    serial = serial.substr(serial.size() - 4);
    std::string version_byte = "00";
    if (device_hex_version && device_hex_version->size() >= 2) version_byte = upper(device_hex_version->substr(0, 2));
    return "00-80-E1-" + version_byte + "-" + serial.substr(0, 2) + "-" + serial.substr(2, 2);
}

}  // namespace kvx
