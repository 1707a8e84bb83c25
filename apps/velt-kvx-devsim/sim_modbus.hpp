#pragma once
// Modbus/TCP of the simulated device: reads of register 0 (functions 3 and 4)
// answer the configured serial number. Options make function 3 answer with an
// exception, or cut every reply to 10 bytes and close.
#include <array>
#include <memory>

#include <asio.hpp>

namespace kvx::sim {

class SimDevice;

class ModbusSession : public std::enable_shared_from_this<ModbusSession> {
public:
    ModbusSession(SimDevice& device, asio::ip::tcp::socket socket);
    void start();

private:
    void read_header();
    void read_body(std::size_t length);
    void answer();

    SimDevice& device_;
    asio::ip::tcp::socket socket_;
    std::array<unsigned char, 260> request_{};
};

}  // namespace kvx::sim
