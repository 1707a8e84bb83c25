#pragma once
// The device's serial number over Modbus/TCP: one read of holding register 0
// (function 3) and, when that gives nothing, of input register 0 (function 4),
// unit 1. Never fails: without a value the answer is "0000".
//
// Written by hand, not over libmodbus: devices of the older communication
// units answer with another transaction id, or with a byte count of 4 for the
// one register asked, and the library refuses both replies as invalid data
// while the value in them is the serial number the device means.
#include <chrono>
#include <string>

#include "kvx/core/device_ports.hpp"

namespace kvx {

inline constexpr int DEVICE_MODBUS_PORT = DevicePorts{}.modbus;

/// Four upper-case hex digits with leading zeros, or "0000".
std::string read_modbus_serial_hex(const std::string& ip, int port = DEVICE_MODBUS_PORT,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(2));

}  // namespace kvx
