#include "timed_connection.hpp"

#include "kvx/device/ftp_errors.hpp"

namespace kvx::detail {

TimedConnection::TimedConnection(std::chrono::milliseconds timeout)
    : socket_(io_), timeout_(timeout) {}

TimedConnection::~TimedConnection() { close(); }

template <class Start>
void TimedConnection::run(Start&& start, const char* what) {
    std::error_code result = asio::error::would_block;
    start(result);
    io_.restart();
    io_.run_for(timeout_);
    if (result == asio::error::would_block) {
        close();
        io_.restart();
        io_.run();
        throw FtpNetworkError(std::string(what) + " timed out");
    }
    if (result) throw FtpNetworkError(std::string(what) + " failed: " + result.message());
}

void TimedConnection::connect(const std::string& host, int port) {
    std::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (ec) throw FtpNetworkError("Invalid address '" + host + "'");
    if (port <= 0 || port > 65535) throw FtpNetworkError("Invalid port " + std::to_string(port));
    asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    run(
        [&](std::error_code& result) {
            socket_.async_connect(endpoint, [&result](std::error_code e) { result = e; });
        },
        "Connection");
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

void TimedConnection::write_all(std::string_view bytes) {
    run(
        [&](std::error_code& result) {
            asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()),
                              [&result](std::error_code e, std::size_t) { result = e; });
        },
        "Sending");
}

std::size_t TimedConnection::read_some(char* data, std::size_t size) {
    if (!buffer_.empty()) {
        std::size_t n = std::min(size, buffer_.size());
        buffer_.copy(data, n);
        buffer_.erase(0, n);
        return n;
    }
    return receive(data, size);
}

std::size_t TimedConnection::receive(char* data, std::size_t size) {
    std::size_t got = 0;
    std::error_code status;
    run(
        [&](std::error_code& result) {
            socket_.async_read_some(asio::buffer(data, size),
                                    [&](std::error_code e, std::size_t n) {
                                        got = n;
                                        status = e;
                                        // End of stream is a normal result here.
                                        result = (e == asio::error::eof) ? std::error_code{} : e;
                                    });
        },
        "Receiving");
    return status == asio::error::eof ? 0 : got;
}

std::string TimedConnection::read_line(std::size_t max_line) {
    for (;;) {
        auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (buffer_.size() > max_line)
            throw FtpProtoError("Reply line longer than " + std::to_string(max_line) + " bytes");
        char chunk[4096];
        std::size_t n = receive(chunk, sizeof chunk);
        if (n == 0) throw FtpNetworkError("Connection closed by the device");
        buffer_.append(chunk, n);
    }
}

std::string TimedConnection::peer_address() const {
    std::error_code ec;
    auto endpoint = socket_.remote_endpoint(ec);
    if (ec) throw FtpNetworkError("Not connected");
    return endpoint.address().to_string();
}

void TimedConnection::shutdown_send() {
    std::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
}

void TimedConnection::close() noexcept {
    std::error_code ec;
    if (socket_.is_open()) {
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }
}

}  // namespace kvx::detail
