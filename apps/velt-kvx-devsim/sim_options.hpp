#pragma once
// Command line of the device simulator.
#include <filesystem>
#include <string>
#include <vector>

#include "kvx/device/ftp_login.hpp"

namespace kvx::sim {

struct SimOptions {
    std::filesystem::path root;          // the device's flat file system
    std::string bind_address = "127.0.0.1";
    int ftp_port = 721;
    int modbus_port = 502;
    int iec61850_port = 102;
    int iec104_port = 2404;
    int dnp3_port = 20000;
    std::string device_version = "0E0D0203";
    std::string comm_unit_version = "0E0D0200";
    std::string ram = "65536";
    std::string serial_hex = "1A2B";
    double reboot_seconds = 3.0;
    bool damaged_fs = false;             // NLST and GVER fail with "0xff" until a format
    bool modbus_exception = false;       // function 3 answers with an exception
    bool modbus_short = false;           // every Modbus reply is cut to 10 bytes
    std::string reboot_reply = "B01 Rebooting";
    double idle_seconds = 300.0;          // an FTP connection silent this long is closed
    std::size_t max_file_bytes = 64u << 20;  // a larger STOR is refused as it arrives
    FtpLogin login = FtpLogin::configured();
};

/// Throws std::invalid_argument with a readable text on a bad command line.
SimOptions parse_sim_options(const std::vector<std::string>& args);
extern const char* const SIM_USAGE;

}  // namespace kvx::sim
