#include "kvx/device/modbus_serial.hpp"

#include <modbus.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "kvx/device/diagnostics.hpp"

namespace kvx {

namespace {

struct ModbusFree {
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};

// One attempt with the given function code (3 or 4); throws the library's error text.
uint16_t read_register(const std::string& ip, int port, std::chrono::milliseconds timeout,
                       int function_code) {
    std::unique_ptr<modbus_t, ModbusFree> ctx(modbus_new_tcp(ip.c_str(), port));
    if (!ctx) throw std::runtime_error(modbus_strerror(errno));
    const auto ms = timeout.count();
    modbus_set_response_timeout(ctx.get(), static_cast<uint32_t>(ms / 1000),
                                static_cast<uint32_t>((ms % 1000) * 1000));
    modbus_set_slave(ctx.get(), 1);
    if (modbus_connect(ctx.get()) != 0) throw std::runtime_error(modbus_strerror(errno));
    uint16_t value = 0;
    // The library checks the reply: its length, the exception bit of the
    // function code and a byte count matching one register.
    int rc = function_code == 3 ? modbus_read_registers(ctx.get(), 0, 1, &value)
                                : modbus_read_input_registers(ctx.get(), 0, 1, &value);
    if (rc != 1) throw std::runtime_error(modbus_strerror(errno));
    return value;
}

}  // namespace

std::string read_modbus_serial_hex(const std::string& ip, int port, std::chrono::milliseconds timeout) {
    for (int function_code : {3, 4}) {
        try {
            uint16_t value = read_register(ip, port, timeout, function_code);
            char text[8];
            std::snprintf(text, sizeof text, "%04X", value);
            return text;
        } catch (const std::exception& e) {
            device_diagnostic("Cannot read serial by Modbus function " + std::to_string(function_code) +
                              ": " + e.what());
        }
    }
    return "0000";
}

}  // namespace kvx
