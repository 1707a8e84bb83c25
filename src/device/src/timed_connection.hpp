#pragma once
// A blocking TCP connection whose connect, reads and writes each give up after a
// time limit, so a silent peer can never hang the calling thread.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include <asio.hpp>

namespace kvx::detail {

class TimedConnection {
public:
    explicit TimedConnection(std::chrono::milliseconds timeout);
    ~TimedConnection();
    TimedConnection(const TimedConnection&) = delete;
    TimedConnection& operator=(const TimedConnection&) = delete;

    /// Throws FtpNetworkError when refused, unreachable or too slow.
    void connect(const std::string& host, int port);
    void write_all(std::string_view bytes);
    /// Up to `size` bytes; 0 when the peer closed the connection.
    std::size_t read_some(char* data, std::size_t size);
    /// Reads one line ending in "\n" (the "\r\n" or "\n" is removed). Throws
    /// when the peer closes first or the line exceeds `max_line`.
    std::string read_line(std::size_t max_line);
    /// The address of the peer, as dotted text.
    std::string peer_address() const;
    /// Signals the end of our data (for uploads) without closing the socket.
    void shutdown_send();
    void close() noexcept;
    bool is_open() const { return socket_.is_open(); }

private:
    std::size_t receive(char* data, std::size_t size);
    template <class Start>
    void run(Start&& start, const char* what);

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::chrono::milliseconds timeout_;
    std::string buffer_;  // bytes read past the last line
};

}  // namespace kvx::detail
