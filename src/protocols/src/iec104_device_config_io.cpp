/*
 * Moves one IEC 104 configuration file to and from the device over the FTP client, under a name
 * built from the device version.
 */
#include "kvx/protocols/iec104_device_config_io.hpp"

#include "kvx/device/device_ftp_client.hpp"

namespace kvx {

Iec104DeviceConfigIO::Iec104DeviceConfigIO(DeviceFtpClient& ftp_client, std::string version_device)
    : ftp_client_(ftp_client), version_device_(std::move(version_device)) {}

// "A1B2C3D4" gives "A1B2C300.104"; a version shorter than six characters is used whole.
std::string Iec104DeviceConfigIO::get_remote_file_name() const { return version_device_.substr(0, 6) + "00.104"; }

std::string Iec104DeviceConfigIO::get_remote_path() const { return "../" + get_remote_file_name(); }

std::string Iec104DeviceConfigIO::download() { return ftp_client_.download_buf_file(get_remote_path()); }

void Iec104DeviceConfigIO::upload(std::string_view bytes) { ftp_client_.upload_buf_file(get_remote_path(), bytes); }

}  // namespace kvx
