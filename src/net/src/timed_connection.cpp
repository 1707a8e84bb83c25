/*
 * Gives blocking calls a time limit by running asynchronous asio steps on a private io_context in
 * the caller's thread. Connecting, sending and receiving each hand Io::run a function that starts
 * one operation and records its outcome; run drives it until it ends, the deadline passes or a
 * stop is requested. The deadline is shared by all steps until start_exchange moves it, so a
 * caller must start an exchange before each new request. Bytes that read_line received past its
 * line stay in buffer_, and read_some empties that first, which lets line and binary reads be
 * mixed.
 */
#include "kvx/net/timed_connection.hpp"

#include <algorithm>

#include <asio.hpp>

#include "kvx/net/net_error.hpp"
#include "kvx/net/operation_control.hpp"

namespace kvx::net {

struct TimedConnection::Io {
    // Declared first because the socket and resolver are built on it and must be destroyed before
    // it.
    asio::io_context context;
    asio::ip::tcp::socket socket{context};
    asio::ip::tcp::resolver resolver{context};

    OperationControl control;

    // A normal close: the peer reads the end of the stream.
    void close() noexcept {
        resolver.cancel();
        // The error_code overloads do not throw for a failed shutdown or close, which matters in a
        // noexcept function.
        std::error_code ec;
        if (socket.is_open()) {
            socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
            socket.close(ec);
        }
    }

    // An abortive close: the peer sees a reset, never an end of stream, so a
    // half-sent file cannot pass for a whole one.
    void abort() noexcept {
        resolver.cancel();
        std::error_code ec;
        if (socket.is_open()) {
            // Lingering for zero seconds makes close drop unsent data and send the reset, so it
            // has to be set beforehand.
            socket.set_option(asio::socket_base::linger(true, 0), ec);
            socket.close(ec);
        }
    }

    // Starts one asynchronous step and runs it until it ends, the deadline
    // passes or a stop is requested; then the connection is aborted (it is out
    // of step now). The stop token is looked at every CANCEL_POLL.
    template <class Start>
    void run(Start&& start, std::chrono::steady_clock::time_point deadline, const char* what) {
        // would_block marks a step that has not finished; the completion handler overwrites it
        // with the real outcome.
        std::error_code result = asio::error::would_block;
        start(result);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const bool cancelled = control.cancelled();
            if (cancelled || now >= deadline) {
                abort();
                context.restart();
                // Runs the handlers of the operations that abort has just cancelled. They write to
                // local variables of the calling method, so they must finish before this function
                // throws and those variables disappear.
                context.run();
                if (result != asio::error::would_block && !result) break;  // it ended just in time
                // When a stop and the deadline fall together, the stop is reported, not the
                // timeout.
                if (cancelled) throw OperationCancelled();
                throw NetError(NetErrorKind::timed_out, std::string(what) + " timed out");
            }
            // An io_context that has run out of work stays stopped, and run_until would return at
            // once without this.
            context.restart();
            // Waits for one slice of at most CANCEL_POLL, or less if the deadline is nearer: with
            // 20 ms left it waits 20 ms, not 50.
            context.run_until(std::min(deadline, now + CANCEL_POLL));
            if (result != asio::error::would_block) break;
        }
        if (result)
            throw NetError(NetErrorKind::failed, std::string(what) + " failed: " + result.message());
    }
};

TimedConnection::TimedConnection(std::chrono::milliseconds timeout)
    : io_(std::make_unique<Io>()), timeout_(timeout) {
    start_exchange();
}

TimedConnection::~TimedConnection() { close(); }

void TimedConnection::start_exchange() { deadline_ = std::chrono::steady_clock::now() + timeout_; }

bool TimedConnection::is_open() const { return io_->socket.is_open(); }

// The arguments are checked before anything is closed, so a bad port or empty host leaves an
// existing connection as it was. Looking up the name and connecting share one deadline.
void TimedConnection::connect(const std::string& host, int port) {
    if (port <= 0 || port > 65535) throw NetError(NetErrorKind::failed, "Invalid port " + std::to_string(port));
    if (host.empty()) throw NetError(NetErrorKind::failed, "Empty address");
    start_exchange();
    close();
    // Leftover bytes belong to the previous peer and would otherwise be read as the new peer's
    // first data.
    buffer_.clear();
    asio::ip::tcp::resolver::results_type endpoints;
    io_->run(
        [&](std::error_code& result) {
            io_->resolver.async_resolve(host, std::to_string(port), asio::ip::tcp::resolver::numeric_service,
                                        [&](std::error_code e, asio::ip::tcp::resolver::results_type r) {
                                            result = e;
                                            endpoints = std::move(r);
                                        });
        },
        deadline_, "Connection");
    io_->run(
        [&](std::error_code& result) {
            // Tries the resolved addresses one after another until one accepts; an error means
            // that none did.
            asio::async_connect(io_->socket, endpoints,
                                [&result](std::error_code e, const asio::ip::tcp::endpoint&) { result = e; });
        },
        deadline_, "Connection");
    std::error_code ec;
    // Sends small writes at once instead of gathering them. The error is ignored because the
    // connection works without this option.
    io_->socket.set_option(asio::ip::tcp::no_delay(true), ec);
}

// Ends only when every byte has been handed to the system or an error occurs. asio does not copy
// the data, so bytes must stay valid during the call.
void TimedConnection::write_all(std::string_view bytes) {
    if (!is_open()) throw NetError(NetErrorKind::failed, "Not connected");
    io_->run(
        [&](std::error_code& result) {
            asio::async_write(io_->socket, asio::buffer(bytes.data(), bytes.size()),
                              [&result](std::error_code e, std::size_t) { result = e; });
        },
        deadline_, "Sending");
}

std::size_t TimedConnection::read_some(char* data, std::size_t size) {
    // Buffered bytes are returned without touching the socket, even if fewer than size; nothing
    // waits here, so the deadline is not checked.
    if (!buffer_.empty()) {
        std::size_t n = std::min(size, buffer_.size());
        buffer_.copy(data, n);
        buffer_.erase(0, n);
        return n;
    }
    return receive(data, size);
}

// Repeats because read_some may return less than asked: for 10 bytes with 4 buffered, it takes
// those 4 and then asks for the remaining 6.
void TimedConnection::read_exact(char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        std::size_t n = read_some(data + got, size - got);
        if (n == 0) throw NetError(NetErrorKind::closed, "Connection closed by the peer");
        got += n;
    }
}

std::size_t TimedConnection::receive(char* data, std::size_t size) {
    if (size == 0) return 0;
    if (!is_open()) throw NetError(NetErrorKind::failed, "Not connected");
    std::size_t got = 0;
    // Kept apart from result, which is cleared at the end of the stream so that run does not
    // throw; the return statement still needs to know about it.
    std::error_code status;
    io_->run(
        [&](std::error_code& result) {
            io_->socket.async_read_some(asio::buffer(data, size), [&](std::error_code e, std::size_t n) {
                got = n;
                status = e;
                // End of stream is a normal result here.
                result = (e == asio::error::eof) ? std::error_code{} : e;
            });
        },
        deadline_, "Receiving");
    return status == asio::error::eof ? 0 : got;
}

std::string TimedConnection::read_line(std::size_t max_line) {
    // Marks how far the buffer has been searched, so each new chunk is scanned only once.
    std::size_t searched = 0;
    for (;;) {
        auto end = buffer_.find('\n', searched);
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        searched = buffer_.size();
        if (buffer_.size() > max_line)
            throw NetError(NetErrorKind::too_long, "Line longer than " + std::to_string(max_line) + " bytes");
        char chunk[4096];
        // Never asks for more than the limit plus the newline: with max_line 10 and 4 bytes
        // buffered, at most 7. The check above guarantees that the subtraction cannot wrap.
        std::size_t n = receive(chunk, std::min(sizeof chunk, max_line + 1 - buffer_.size()));
        if (n == 0) throw NetError(NetErrorKind::closed, "Connection closed by the peer");
        buffer_.append(chunk, n);
    }
}

std::string TimedConnection::peer_address() const {
    std::error_code ec;
    auto endpoint = io_->socket.remote_endpoint(ec);
    if (ec) throw NetError(NetErrorKind::failed, "Not connected");
    return endpoint.address().to_string();
}

void TimedConnection::shutdown_send() {
    std::error_code ec;
    io_->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
}

void TimedConnection::close() noexcept { io_->close(); }

void TimedConnection::abort() noexcept { io_->abort(); }

// Stores a copy, but a copied stop token still refers to the starter's stop source, so a later
// request is seen here.
void TimedConnection::set_control(const OperationControl& control) { io_->control = control; }

// Every NetError counts as "not open", including an invalid port or a timeout. OperationCancelled
// is not caught and reaches the caller. The probe's destructor closes the connection.
bool probe_tcp_port(const std::string& host, int port, std::chrono::milliseconds timeout,
                    const OperationControl& control) {
    try {
        TimedConnection probe(timeout);
        probe.set_control(control);
        probe.connect(host, port);
        return true;
    } catch (const NetError&) {
        return false;
    }
}

}  // namespace kvx::net
