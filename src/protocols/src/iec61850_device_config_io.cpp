/*
 * Moves the IEC 61850 configuration under one fixed device file name, and writes template files
 * under their own names.
 */
#include "kvx/protocols/iec61850_device_config_io.hpp"

#include "kvx/device/device_ftp_client.hpp"

namespace kvx {

std::string Iec61850DeviceConfigIO::download() { return ftp_client_.download_buf_file(std::string(DEVICE_FILE_NAME)); }

void Iec61850DeviceConfigIO::upload(std::string_view bytes) {
    ftp_client_.upload_buf_file(std::string(DEVICE_FILE_NAME), bytes);
}

void Iec61850DeviceConfigIO::upload_files(const std::vector<TemplateFileRecord>& files) {
    // Files go in the given order; an exception leaves the later ones unsent.
    for (const auto& file : files) ftp_client_.upload_buf_file(file.fileName, file.data);
}

}  // namespace kvx
