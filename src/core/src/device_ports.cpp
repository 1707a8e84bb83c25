/*
 * Maps protocol names to the stored port fields and checks text as a TCP port.
 */
#include "kvx/core/device_ports.hpp"

#include "kvx/core/app_settings.hpp"

namespace kvx {

int* DevicePorts::field(std::string_view name) {
    if (name == "ftp") return &ftp;
    if (name == "modbus") return &modbus;
    if (name == "iec61850") return &iec61850;
    if (name == "iec104") return &iec104;
    if (name == "dnp3") return &dnp3;
    return nullptr;
}

std::optional<int> parse_tcp_port(std::string_view text) {
    const auto value = parse_whole_number(text);
    // The range is checked before the cast, which could otherwise cut a large value.
    if (!value || *value < MIN_TCP_PORT || *value > MAX_TCP_PORT) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace kvx
