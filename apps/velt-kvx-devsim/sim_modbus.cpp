/*
 * Answers Modbus/TCP requests on one connection in a loop: read_header, read_body, answer, then
 * the next header once the reply is written. The steps share request_, which works because only
 * one request is in progress at a time. A read error or a bad length starts no new operation, so
 * the last shared pointer goes and the session ends.
 */
#include "sim_modbus.hpp"

#include <string>
#include <vector>

#include "sim_device.hpp"

namespace kvx::sim {

ModbusSession::ModbusSession(SimDevice& device, asio::ip::tcp::socket socket)
    : device_(device), socket_(std::move(socket)) {}

void ModbusSession::start() { read_header(); }

void ModbusSession::read_header() {
    asio::async_read(socket_, asio::buffer(request_.data(), 7), [self = shared_from_this()](std::error_code ec, std::size_t) {
        if (ec) return;
        // The length field is big-endian and counts from byte 6, which the 7-byte header read
        // already took: a length of 6 leaves 5 bytes. At least 2 are needed so that the function
        // code in byte 7 exists.
        const std::size_t length = (self->request_[4] << 8) | self->request_[5];
        if (length < 2 || length > self->request_.size() - 6) return;  // drop garbage
        self->read_body(length - 1);
    });
}

void ModbusSession::read_body(std::size_t length) {
    asio::async_read(socket_, asio::buffer(request_.data() + 7, length),
                     [self = shared_from_this()](std::error_code ec, std::size_t) {
                         if (!ec) self->answer();
                     });
}

void ModbusSession::answer() {
    const auto& o = device_.options();
    const unsigned char function = request_[7];
    const unsigned serial = static_cast<unsigned>(std::stoul(o.serial_hex, nullptr, 16)) & 0xFFFF;
    auto reply = std::make_shared<std::vector<unsigned char>>(
        std::vector<unsigned char>{request_[0], request_[1], 0, 0, 0, 0, request_[6]});
    std::string shown;
    if ((function == 3 && o.modbus_exception) || (function != 3 && function != 4)) {
        reply->insert(reply->end(), {static_cast<unsigned char>(function | 0x80), 0x01});
        shown = "exception";
    } else {
        // Serial 1A2B goes out as the two data bytes 1A and 2B, high byte first.
        reply->insert(reply->end(), {function, 2, static_cast<unsigned char>(serial >> 8),
                                     static_cast<unsigned char>(serial & 0xFF)});
        shown = "serial " + o.serial_hex;
    }
    (*reply)[5] = static_cast<unsigned char>(reply->size() - 6);
    // A serial reply has 11 bytes, so the cut drops the last serial byte, while the length field,
    // set before, still announces 5 bytes after it.
    if (o.modbus_short) {
        reply->resize(10);
        shown += " (cut to 10 bytes)";
    }
    trace("modbus function " + std::to_string(function) + " -> " + shown);
    asio::async_write(socket_, asio::buffer(*reply), [self = shared_from_this(), reply](std::error_code ec, std::size_t) {
        if (ec || self->device_.options().modbus_short) {
            std::error_code ignored;
            self->socket_.close(ignored);
            return;
        }
        self->read_header();
    });
}

}  // namespace kvx::sim
