#include "kvx/device/modbus_serial.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "kvx/device/diagnostics.hpp"
#include "kvx/net/timed_connection.hpp"

namespace kvx {

namespace {

constexpr std::size_t MAX_RESPONSE = 1024;

// The twelve bytes of a read of one register at address 0, unit 1.
std::string serial_request(int function_code) {
    const char bytes[12] = {0, 1, 0, 0, 0, 6, 1, static_cast<char>(function_code), 0, 0, 0, 1};
    return std::string(bytes, sizeof bytes);
}

// The response as the device sends it: the frame its header announces (up to
// MAX_RESPONSE bytes), or what arrived before the device closed.
std::string read_response(net::TimedConnection& link) {
    std::string response;
    char chunk[MAX_RESPONSE];
    for (;;) {
        std::size_t expected = MAX_RESPONSE;
        if (response.size() >= 6)
            expected = std::min<std::size_t>(
                MAX_RESPONSE, 6 + (static_cast<unsigned char>(response[4]) << 8 | static_cast<unsigned char>(response[5])));
        if (response.size() >= expected) return response;
        const std::size_t n = link.read_some(chunk, expected - response.size());
        if (n == 0) return response;
        response.append(chunk, n);
    }
}

// One attempt with the given function code (3 or 4). The device's answer is
// taken as it comes: its transaction id and byte count are not held against it,
// as long as the register value is there.
std::optional<uint16_t> read_register(const std::string& ip, int port, std::chrono::milliseconds timeout,
                                      int function_code) {
    net::TimedConnection link(timeout);
    link.connect(ip, port);
    link.write_all(serial_request(function_code));
    const std::string r = read_response(link);
    const auto byte = [&r](std::size_t i) { return static_cast<unsigned char>(r[i]); };
    if (r.size() < 11) throw std::runtime_error("response of " + std::to_string(r.size()) + " bytes");
    if (byte(7) & 0x80) throw std::runtime_error("exception response, code " + std::to_string(byte(8)));
    if (byte(8) < 2) throw std::runtime_error("byte count " + std::to_string(byte(8)));
    return static_cast<uint16_t>(byte(9) << 8 | byte(10));
}

}  // namespace

std::string read_modbus_serial_hex(const std::string& ip, int port, std::chrono::milliseconds timeout) {
    for (int function_code : {3, 4}) {
        try {
            if (auto value = read_register(ip, port, timeout, function_code)) {
                char text[8];
                std::snprintf(text, sizeof text, "%04X", *value);
                return text;
            }
        } catch (const std::exception& e) {
            device_diagnostic("Cannot read serial by Modbus function " + std::to_string(function_code) + ": " +
                              e.what());
        }
    }
    return "0000";
}

}  // namespace kvx
