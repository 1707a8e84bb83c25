#pragma once
// A blocking TCP connection in which nothing waits longer than a time limit, so
// a silent or dripping peer can never hang the calling thread.
//
// The limit bounds an exchange, not a single read: `start_exchange` opens a
// deadline of now + timeout, and every read and write until the next
// `start_exchange` must end before it. A peer sending one byte per second thus
// cannot keep a reply alive past the deadline. `connect` opens its own exchange.
// Every failure is a NetError; a stop requested through the connection's
// OperationControl ends any wait with OperationCancelled. A wait that times out
// or is cancelled aborts the connection (the peer sees a reset).
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "kvx/net/operation_control.hpp"

namespace kvx::net {

class TimedConnection {
public:
    explicit TimedConnection(std::chrono::milliseconds timeout);
    ~TimedConnection();
    TimedConnection(const TimedConnection&) = delete;
    TimedConnection& operator=(const TimedConnection&) = delete;

    /// Resolves `host` (an address or a host name) and connects to the first
    /// address that answers. The port must be 1..65535.
    void connect(const std::string& host, int port);
    /// Starts a new exchange: its deadline is now + timeout.
    void start_exchange();
    std::chrono::milliseconds timeout() const { return timeout_; }
    /// Changes the limit of the exchanges started from now on.
    void set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    /// Every wait from now on also ends when `control`'s stop is requested.
    void set_control(const OperationControl& control);

    void write_all(std::string_view bytes);
    /// Up to `size` bytes; 0 when the peer closed the connection.
    std::size_t read_some(char* data, std::size_t size);
    /// Exactly `size` bytes; a close before that is a NetError of kind closed.
    void read_exact(char* data, std::size_t size);
    /// One line ending in "\n" (the "\r\n" or "\n" is removed). Fails when the
    /// peer closes first or the line exceeds `max_line` bytes.
    std::string read_line(std::size_t max_line);

    /// The address of the peer, as text.
    std::string peer_address() const;
    /// Signals the end of our data (for uploads) without closing the socket.
    void shutdown_send();
    /// A normal close (the peer reads the end of the stream).
    void close() noexcept;
    /// An abortive close: the peer sees a reset, not an end of stream. For a
    /// transfer that failed, which the peer must not take for a whole file.
    void abort() noexcept;
    bool is_open() const;

private:
    struct Io;
    std::size_t receive(char* data, std::size_t size);

    std::unique_ptr<Io> io_;
    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point deadline_;
    std::string buffer_;  // bytes read past the last line
};

/// True when a TCP connection to host:port opens within the timeout. A stop
/// requested through `control` throws OperationCancelled.
bool probe_tcp_port(const std::string& host, int port, std::chrono::milliseconds timeout,
                    const OperationControl& control = {});

}  // namespace kvx::net
