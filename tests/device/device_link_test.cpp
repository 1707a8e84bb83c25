// What the device link tells the user while it waits and when it gives up: the
// step of the login that failed, "No answer from HOST:PORT after N s" for a
// device that connected and went silent, and a stop requested from another
// thread ending any wait at once.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stop_token>
#include <thread>

#include "kvx/device/device_ftp_client.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/device/reboot_monitor.hpp"
#include "kvx/net/operation_control.hpp"
#include "test_support.hpp"

namespace kvx {
namespace {
using namespace kvx::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Keeps the other quick test options and replaces only the timeout and the number of attempts. The
// 300 ms used by several tests is where the "0.3 s" in the expected messages comes from.
FtpOptions limited(std::chrono::milliseconds timeout, int retries = 3) {
    FtpOptions options = quick_options();
    options.timeout = timeout;
    options.retries = retries;
    return options;
}

std::string where(int port) { return "127.0.0.1:" + std::to_string(port); }

/// A free port nobody listens on.
int closed_port() {
    TempDir root("closed");
    PyFtpServer server(root.path());
    // The port number is copied out before the locals are destroyed. They go in reverse order, the
    // server first and then the directory it serves.
    return server.port;  // the server ends with this scope
}

// Each case starts its own peer, connects to it and compares the kind of failure, the exact
// message and the number of attempts. The password is searched for in both the error description
// and the progress messages.
TEST(LoginFailure, EachStepSaysWhatFailedAndNeverShowsThePassword) {
    struct Case {
        const char* name;
        std::function<int()> start;  // starts the peer, answers its port
        FtpLogin login;
        ConnectFailure failure;
        std::function<std::string(int)> text;
        // A peer that stays silent must not be asked again, since each attempt would cost a full
        // timeout, so those cases allow one. Refusals and a closed port may use all three.
        int attempts_at_most;  // of the three allowed
    };
    TempDir root("login");
    // Both lists keep the peers running until the test ends, because a case's start function only
    // hands back a port. Being declared after the directory, they are also destroyed before it.
    std::vector<std::unique_ptr<PyFtpServer>> servers;
    std::vector<std::unique_ptr<HostilePeer>> peers;
    // Returns a function that starts the peer later, when its case runs. The arguments are
    // captured by copy because this parameter is gone by then, while the list of peers outlives
    // the call and is captured by reference.
    const auto hostile = [&](std::vector<std::string> args) {
        return [&, args] {
            peers.push_back(std::make_unique<HostilePeer>(args));
            return peers.back()->port;
        };
    };
    const FtpLogin wrong{TEST_LOGIN.username, "Wrong-Pa55"};
    const Case cases[] = {
        {"closed port", closed_port, TEST_LOGIN, ConnectFailure::no_connection,
         [](int port) { return "Cannot connect to " + where(port); }, 3},
        {"no greeting",
         [&] {
             servers.push_back(std::make_unique<PyFtpServer>(root.path(), "silent"));
             return servers.back()->port;
         },
         TEST_LOGIN, ConnectFailure::no_greeting,
         [](int port) { return "No answer from " + where(port) + " after 0.3 s (timed out waiting for the greeting)"; },
         1},
        {"session refused", hostile({"ftp", "--greet-refuse"}), TEST_LOGIN, ConnectFailure::greeting_refused,
         [](int port) { return "FTP service of " + where(port) + " refused the session: 421 too many users"; }, 3},
        {"user refused", hostile({"ftp", "--refuse-user"}), TEST_LOGIN, ConnectFailure::user_refused,
         [](int port) { return "FTP login refused by " + where(port) + ": user name not accepted"; }, 3},
        {"password refused", hostile({"ftp", "--echo-pass"}), wrong, ConnectFailure::password_refused,
         [](int port) { return "FTP login refused by " + where(port) + ": user name or password not accepted"; }, 3},
        {"login not answered", hostile({"ftp", "--silent-pass"}), TEST_LOGIN, ConnectFailure::no_answer,
         [](int port) {
             return "No answer from " + where(port) + " after 0.3 s (timed out waiting for the reply to PASS)";
         },
         1},
    };
    // The port is known only once the peer has started, so the expected text is built from it by a
    // function instead of being stored in the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = c.start();
        FtpClient ftp("127.0.0.1", port, c.login, limited(300ms));
        std::vector<std::string> heard;
        // The empty first member is a stop token without a source, so no stop can be requested
        // here and only the listener matters.
        ftp.set_operation_control({{}, [&](const std::string& what) { heard.push_back(what); }});
        try {
            ftp.connect();
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "connected";
        } catch (const FtpConnectError& e) {
            EXPECT_EQ(e.failure, c.failure);
            EXPECT_EQ(std::string(e.what()), c.text(port));
            const std::string full = describe_error(e);
            // The search needs a login with a non-empty password, as an empty one would be found
            // at position 0 of any text.
            EXPECT_EQ(full.find(c.login.password), std::string::npos) << full;
        }
        // The listener hears this line once for each attempt, so counting it gives the number of
        // attempts.
        const auto attempts = std::count(heard.begin(), heard.end(), "Connecting to " + where(port));
        EXPECT_GE(attempts, 1);
        EXPECT_LE(attempts, c.attempts_at_most);
        for (const auto& line : heard) EXPECT_EQ(line.find(c.login.password), std::string::npos) << line;
    }
}

// A device that connected and then went silent in the middle of a session.
TEST(NoAnswer, SilentReplyNamesTheDeviceTheWaitAndTheCommand) {
    TempDir root("mute");
    PyFtpServer server(root.path());
    FtpClient ftp("127.0.0.1", server.port, TEST_LOGIN, limited(300ms));
    // Connecting stays outside the try block, so a failed login is not mistaken for the silent
    // reply under test.
    ftp.connect();
    try {
        ftp.send_command("XSLEEP");
        FAIL();
    } catch (const FtpNoAnswerError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "No answer from " + where(server.port) + " after 0.3 s (timed out waiting for the reply to XSLEEP)");
    }
}

TEST(NoAnswer, TimeOutsAreShownInSecondsAndTenths) {
    EXPECT_EQ(seconds_text(30000ms), "30 s");
    EXPECT_EQ(seconds_text(300ms), "0.3 s");
    // The time is rounded to tenths, and a zero tenth is dropped: 1950 ms rounds to 2.0 and shows
    // as "2 s", while 2440 ms gives 2.4.
    EXPECT_EQ(seconds_text(1950ms), "2 s");
    EXPECT_EQ(seconds_text(2440ms), "2.4 s");
}

/// Runs `operation`, requests a stop after 150 ms from another thread, and
/// answers how long the operation took to end; it must end with OperationCancelled.
Clock::duration time_to_cancel(DeviceFtpClient& device, const std::function<void()>& operation) {
    std::stop_source stop;
    // The present control is copied and only its stop token replaced, so a listener set earlier
    // stays in place.
    net::OperationControl control = device.operation_control();
    control.stop = stop.get_token();
    device.set_operation_control(control);
    // The delay gives the operation time to get into its wait, so the stop has to interrupt it
    // instead of being seen at the start.
    std::thread canceller([&] {
        std::this_thread::sleep_for(150ms);
        stop.request_stop();
    });
    const auto start = Clock::now();
    // A missing or different exception is recorded as a failure without leaving the function. The
    // join below is therefore reached in each case, and destroying a thread that was not joined
    // would end the program.
    EXPECT_THROW(operation(), net::OperationCancelled);
    const auto took = Clock::now() - start;
    canceller.join();
    return took;
}

// Each case would wait far longer than a second by itself, so finishing in under one second shows
// that the stop ended the wait. The measured time includes the 150 ms before the request.
TEST(Cancel, EveryWaitEndsSoonAfterTheStopRequest) {
    TempDir root("cancel");
    PyFtpServer silent(root.path(), "silent");
    // This peer does send data, but slowly. A timeout that starts again with each piece received
    // would not end such a download, so the stop has to be noticed between pieces too.
    HostilePeer trickle({"ftp", "--trickle"});
    const int closed = closed_port();
    FtpOptions patient;  // 30 s per reply, three attempts two seconds apart
    struct Case {
        const char* name;
        int port;
        std::function<void(DeviceFtpClient&)> operation;
    };
    const Case cases[] = {
        {"greeting", silent.port, [](DeviceFtpClient& d) { d.welcome(); }},
        {"trickling download", trickle.port, [](DeviceFtpClient& d) { d.download_buf_file("slow.bin"); }},
        {"reboot wait", closed,
         [](DeviceFtpClient& d) {
             RebootTimings timings;
             // The stop falls into the long pause before the first try.
             timings.first_wait = 30s;
             wait_for_reboot(d, {}, timings);
         }},
        {"reboot rounds", closed,
         [](DeviceFtpClient& d) {
             RebootTimings timings;
             // Without a first pause the wait goes straight to its rounds. The port is closed, so
             // no round succeeds and the stop falls into the 30 s between two of them.
             timings.first_wait = 0ms;
             timings.round_wait = 30s;
             wait_for_reboot(d, {}, timings);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFtpClient device("127.0.0.1", c.port, TEST_LOGIN, patient);
        EXPECT_LT(time_to_cancel(device, [&] { c.operation(device); }), 1s);
    }
}

TEST(Progress, TheListenerHearsWhatTheOperationWaitsFor) {
    HostilePeer peer({"ftp", "--files", "INIT.CID"});
    DeviceFtpClient device("127.0.0.1", peer.port, TEST_LOGIN, limited(5s));
    std::mutex mutex;
    std::vector<std::string> heard;
    device.set_operation_control({{}, [&](const std::string& what) {
                                      // The lock keeps the list whole even if messages come from
                                      // more than one thread.
                                      std::lock_guard lock(mutex);
                                      heard.push_back(what);
                                  }});
    // Nothing connects beforehand: the download itself probes the port, connects and logs in,
    // which is why those steps are among the messages expected below.
    EXPECT_EQ(device.download_buf_file("INIT.CID"), "<INIT.CID>");
    const std::string at = where(peer.port);
    // Each message has to occur somewhere in the list. Their order, repeats and other messages in
    // between are not checked.
    for (const std::string& expected :
         {"Probing FTP port " + std::to_string(peer.port) + " on 127.0.0.1", "Connecting to " + at,
          "Waiting for the greeting of " + at, "Waiting for the reply to PASS from " + at,
          "Waiting for the reply to RETR INIT.CID from " + at, "Receiving INIT.CID from " + at})
        EXPECT_NE(std::find(heard.begin(), heard.end(), expected), heard.end()) << expected;
}

}  // namespace
}  // namespace kvx
