// The shared TCP layer against a small in-process peer on 127.0.0.1.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>

#include "kvx/net/net_error.hpp"
#include "kvx/net/operation_control.hpp"
#include "kvx/net/timed_connection.hpp"

namespace kvx::net {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Accepts one connection on a port chosen by the system and runs `script` on it.
class Peer {
public:
    // The socket is bound and listening and its port is read back before the thread starts, so a
    // test may connect as soon as the constructor returns: until accept() runs, the connection
    // waits in the backlog.
    explicit Peer(std::function<void(int)> script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            const int conn = ::accept(listener_, nullptr, nullptr);
            // accept() fails when the destructor shuts the listener down before a client has come;
            // the thread then ends without running the script.
            if (conn < 0) return;
            script(conn);
            ::close(conn);
        });
    }
    // The shutdown wakes a thread still blocked in accept(), without which join() would hang when
    // nothing had connected. The listener is closed after the join, so the thread cannot use a
    // descriptor number that has been given out again.
    ~Peer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// MSG_NOSIGNAL matters because the peer of the deadline test goes on sending after the link has
// given up; without it a SIGPIPE would kill the whole test process.
void send_text(int conn, const std::string& text) { ::send(conn, text.data(), text.size(), MSG_NOSIGNAL); }

TEST(TimedConnection, LinesAndExactReadsByHostName) {
    Peer peer([](int conn) {
        // One send carries both kinds of line end and the exact block, so bytes past a line end
        // may already be received when read_line() returns; they must still reach the next read.
        send_text(conn, "first\r\nsecond\nABCDEFGH");
        // The connection closes after this pause, well inside the 2 s time-out, so the last read
        // fails as closed and not as timed out.
        std::this_thread::sleep_for(100ms);
    });
    TimedConnection link(2s);
    link.connect("localhost", peer.port());
    EXPECT_EQ(link.read_line(100), "first");
    EXPECT_EQ(link.read_line(100), "second");
    char bytes[8];
    link.read_exact(bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, sizeof bytes), "ABCDEFGH");
    try {
        link.read_exact(bytes, 1);
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind, NetErrorKind::closed);
    }
}

TEST(TimedConnection, LineLongerThanAllowedIsRefused) {
    Peer peer([](int conn) {
        send_text(conn, std::string(5000, 'x'));
        std::this_thread::sleep_for(300ms);
    });
    TimedConnection link(2s);
    link.connect("127.0.0.1", peer.port());
    try {
        link.read_line(1000);
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind, NetErrorKind::too_long);
    }
}

// A byte every 40 ms keeps each read short, but the exchange has one deadline.
TEST(TimedConnection, DeadlineBoundsTheWholeExchange) {
    Peer peer([](int conn) {
        // Fifty bytes 40 ms apart last about 2 s. A 300 ms limit on each read would never expire,
        // and the read would end as closed; one deadline ends it after some eight bytes.
        for (int i = 0; i < 50; ++i) {
            send_text(conn, "x");
            std::this_thread::sleep_for(40ms);
        }
    });
    TimedConnection link(300ms);
    link.connect("127.0.0.1", peer.port());
    link.start_exchange();
    const auto start = Clock::now();
    try {
        link.read_line(1000);
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind, NetErrorKind::timed_out);
    }
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_FALSE(link.is_open());
}

// What the peer reads once our side gives up on a silent peer: a reset, never
// the end of the stream (which a device would take for the end of a file).
std::string peer_sees_after_giving_up(const std::function<void(TimedConnection&, std::stop_source&)>& give_up) {
    // Declared outside the inner block because the peer's thread writes it: leaving the block
    // destroys Peer, which joins that thread, so the value is settled before it is returned.
    std::string seen;
    std::promise<void> accepted;
    {
        Peer peer([&](int conn) {
            accepted.set_value();
            char byte;
            const auto n = ::recv(conn, &byte, 1, 0);
            // recv() gives 0 for an orderly close and -1 with ECONNRESET for a reset; a received
            // byte or another error counts as other.
            seen = n == 0 ? "end of stream" : n < 0 && errno == ECONNRESET ? "reset" : "other";
        });
        std::stop_source stop;
        TimedConnection link(30s);
        link.set_control({stop.get_token(), {}});
        link.connect("127.0.0.1", peer.port());
        accepted.get_future().wait();  // the peer reads before we give up
        give_up(link, stop);
        EXPECT_FALSE(link.is_open());
    }
    return seen;
}

TEST(TimedConnection, StopFromAnotherThreadEndsAWaitAtOnceWithAReset) {
    const std::string seen = peer_sees_after_giving_up([](TimedConnection& link, std::stop_source& stop) {
        std::thread canceller([&] {
            // The delay lets read_some() block first, so the stop has to break a wait already
            // under way.
            std::this_thread::sleep_for(100ms);
            stop.request_stop();
        });
        const auto start = Clock::now();
        char byte;
        EXPECT_THROW(link.read_some(&byte, 1), OperationCancelled);
        EXPECT_LT(Clock::now() - start, 1s);  // not the 30 s time-out
        canceller.join();
    });
    EXPECT_EQ(seen, "reset");
}

TEST(TimedConnection, TimeOutAndAbortResetTheConnectionCloseEndsIt) {
    struct Case {
        const char* name;
        std::function<void(TimedConnection&)> end;
        const char* seen;
    };
    const Case cases[] = {
        {"time-out",
         [](TimedConnection& link) {
             // The helper made the link with 30 s; the shorter time-out is set before the exchange
             // starts, so the silent peer costs 200 ms.
             link.set_timeout(200ms);
             link.start_exchange();
             char byte;
             EXPECT_THROW(link.read_some(&byte, 1), NetError);
         },
         "reset"},
        {"abort", [](TimedConnection& link) { link.abort(); }, "reset"},
        {"close", [](TimedConnection& link) { link.close(); }, "end of stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peer_sees_after_giving_up([&](TimedConnection& link, std::stop_source&) { c.end(link); }), c.seen);
    }
}

TEST(OperationControl, PauseEndsEarlyOnlyWhenAStopIsRequested) {
    std::stop_source stop;
    std::vector<std::string> heard;
    const OperationControl control{stop.get_token(), [&](const std::string& what) { heard.push_back(what); }};
    control.waiting("the device");
    EXPECT_EQ(heard, std::vector<std::string>{"the device"});
    auto start = Clock::now();
    pause_for(150ms, control);
    EXPECT_GE(Clock::now() - start, 150ms);

    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    start = Clock::now();
    EXPECT_THROW(pause_for(30s, control), OperationCancelled);
    EXPECT_LT(Clock::now() - start, 1s);
    canceller.join();
    // A stop request cannot be taken back, so the control stays cancelled after the pause has
    // thrown.
    EXPECT_THROW(control.throw_if_cancelled(), OperationCancelled);
    EXPECT_FALSE(OperationControl{}.cancelled());
}

TEST(TimedConnection, BadPortsAndAddressesFailClearly) {
    struct Case {
        std::string host;
        int port;
        std::string text;
    };
    // 0 and 65536 lie just outside the usable ports 1 to 65535.
    const Case cases[] = {{"127.0.0.1", 0, "Invalid port 0"},
                          {"127.0.0.1", 65536, "Invalid port 65536"},
                          {"", 721, "Empty address"},
                          {"no-such-host.invalid", 721, "Connection"}};  // failed, or timed out without DNS
    for (const auto& c : cases) {
        TimedConnection link(2s);
        try {
            link.connect(c.host, c.port);
            ADD_FAILURE() << c.host << ":" << c.port;
        } catch (const NetError& e) {
            EXPECT_NE(e.kind, NetErrorKind::closed);
            // rfind() with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
        }
    }
    // The probe answers false for a bad port, where connect() throws.
    EXPECT_FALSE(probe_tcp_port("127.0.0.1", 0, 500ms));
}

}  // namespace
}  // namespace kvx::net
