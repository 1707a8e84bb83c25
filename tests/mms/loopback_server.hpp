#pragma once
// A TCP server on 127.0.0.1 with a port chosen by the system, handing each
// accepted connection, one after the other, to a blocking handler on its own
// thread. Test servers of the MMS client are built on it.
#include <atomic>
#include <functional>
#include <thread>

#include <asio.hpp>

namespace kvx::test {

class LoopbackServer {
public:
    using Handler = std::function<void(asio::ip::tcp::socket&)>;
    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    int port() const { return port_; }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    Handler handler_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::thread thread_;
};

/// A port on 127.0.0.1 where nothing listens (bound, then released).
int closed_port();

/// Reads one TPKT frame (without its header); empty when the peer closed.
std::string read_tpkt_tpdu(asio::ip::tcp::socket& socket);
/// Reads COTP data TPDUs until one message is complete; empty when the peer closed.
std::string read_cotp_message(asio::ip::tcp::socket& socket);
void write_bytes(asio::ip::tcp::socket& socket, const std::string& bytes);
/// Waits until the peer closes (or resets) the connection.
void wait_for_close(asio::ip::tcp::socket& socket);

}  // namespace kvx::test
