/*
 * Runs a blocking TCP server on its own thread for tests, with helpers that read TPKT frames, join
 * COTP messages, write bytes and wait for a close. The constructor listens before it starts the
 * thread, so clients can connect as soon as it returns. The thread hands one connection at a time
 * to the handler, and the destructor sets stopping_ and then connects to the server itself, so
 * that the blocked accept returns and the thread can be joined.
 */
#include "loopback_server.hpp"

#include "kvx/mms/iso_transport.hpp"

namespace kvx::test {

using asio::ip::tcp;

LoopbackServer::LoopbackServer(Handler handler) : acceptor_(io_), handler_(std::move(handler)) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    // Port 0 lets the system choose, so the real number is known only after binding.
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] {
        for (;;) {
            tcp::socket socket(io_);
            std::error_code ec;
            acceptor_.accept(socket, ec);
            // The flag is tested after accept, so the destructor's wake-up connection never
            // reaches the handler.
            if (stopping_ || ec) return;
            try {
                handler_(socket);
            } catch (const std::exception&) {
                // A client that went away mid-exchange ends only that connection.
            }
            socket.close(ec);
        }
    });
}

LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    {
        // Wake the blocking accept.
        asio::io_context io;
        tcp::socket wake(io);
        std::error_code ec;
        wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)), ec);
    }
    // Joining waits for a handler that is still running, so a handler must return once its client
    // is gone.
    thread_.join();
}

int closed_port() {
    asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

std::string read_tpkt_tpdu(tcp::socket& socket) {
    char header[mms::TPKT_HEADER_SIZE];
    std::error_code ec;
    asio::read(socket, asio::buffer(header), ec);
    if (ec) return {};
    // The frame length counts the header too: a 22-byte frame leaves 18 bytes to read.
    std::string tpdu(mms::tpkt_frame_length(std::string_view(header, sizeof header)) - mms::TPKT_HEADER_SIZE, '\0');
    asio::read(socket, asio::buffer(tpdu), ec);
    if (ec) return {};
    return tpdu;
}

std::string read_cotp_message(tcp::socket& socket) {
    mms::CotpAssembler assembler(1 << 20);
    for (;;) {
        std::string tpdu = read_tpkt_tpdu(socket);
        if (tpdu.empty()) return {};
        mms::CotpTpdu t = mms::parse_cotp(tpdu);
        // Connection TPDUs are passed over, since only data TPDUs carry parts of a message.
        if (t.kind != mms::CotpKind::data) continue;
        if (assembler.add(t)) return assembler.take();
    }
}

void write_bytes(tcp::socket& socket, const std::string& bytes) { asio::write(socket, asio::buffer(bytes)); }

void wait_for_close(tcp::socket& socket) {
    char buffer[4096];
    std::error_code ec;
    while (!ec) socket.read_some(asio::buffer(buffer), ec);
}

}  // namespace kvx::test
