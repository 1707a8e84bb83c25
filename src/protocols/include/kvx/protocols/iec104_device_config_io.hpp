#pragma once
// Where the device keeps its IEC 104 configuration: one folder above the FTP
// session's current folder, in a file named after the firmware version without
// its last byte ("0E0D0203" -> "../0E0D0200.104").
#include <string>
#include <string_view>

namespace kvx {

class DeviceFtpClient;

class Iec104DeviceConfigIO {
public:
    /// `version_device`: the device's firmware version in hex.
    Iec104DeviceConfigIO(DeviceFtpClient& ftp_client, std::string version_device);

    std::string get_remote_file_name() const;
    std::string get_remote_path() const;
    /// The device file's bytes (one FTP connection).
    std::string download();
    /// Replaces the device file (one FTP connection).
    void upload(std::string_view bytes);

private:
    DeviceFtpClient& ftp_client_;
    std::string version_device_;
};

}  // namespace kvx
