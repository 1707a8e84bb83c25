#pragma once
// Where the device keeps its IEC 61850 configuration: "INIT.CID" in the FTP
// session's folder, beside the other files of its template.
#include <string>
#include <string_view>
#include <vector>

#include "kvx/packages/template_package_reader.hpp"

namespace kvx {

class DeviceFtpClient;

class Iec61850DeviceConfigIO {
public:
    static constexpr std::string_view DEVICE_FILE_NAME = "INIT.CID";

    explicit Iec61850DeviceConfigIO(DeviceFtpClient& ftp_client) : ftp_client_(ftp_client) {}

    /// The device file's bytes (one FTP connection).
    std::string download();
    /// Replaces the device file (one FTP connection).
    void upload(std::string_view bytes);
    /// Writes each file under its own name, in list order.
    void upload_files(const std::vector<TemplateFileRecord>& files);

private:
    DeviceFtpClient& ftp_client_;
};

}  // namespace kvx
