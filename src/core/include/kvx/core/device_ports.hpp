#pragma once
// The TCP ports through which the program reaches a device: its FTP service,
// its Modbus/TCP serial read and the servers of its three protocols. A device
// listens on the standard numbers below; a site behind port forwarding, or the
// device simulator run by a user who may not open ports below 1024, listens
// elsewhere, and the settings say where.
#include <optional>
#include <string_view>
#include <vector>

namespace kvx {

struct DevicePorts {
    int ftp = 721;
    int modbus = 502;
    int iec61850 = 102;
    int iec104 = 2404;
    int dnp3 = 20000;

    /// The protocol servers' ports in the order a device is probed: IEC 61850
    /// (MMS), IEC 104, DNP3.
    std::vector<int> protocol_ports() const { return {iec61850, iec104, dnp3}; }
    /// The field named `name` ("ftp", "modbus", "iec61850", "iec104", "dnp3").
    int* field(std::string_view name);

    bool operator==(const DevicePorts&) const = default;
};

/// The names of the fields, in the order above (also the settings file's keys).
inline constexpr std::string_view DEVICE_PORT_NAMES[] = {"ftp", "modbus", "iec61850", "iec104", "dnp3"};

inline constexpr int MIN_TCP_PORT = 1;
inline constexpr int MAX_TCP_PORT = 65535;

/// A port number written in `text` (blanks around it allowed) within 1..65535,
/// or nothing.
std::optional<int> parse_tcp_port(std::string_view text);

}  // namespace kvx
