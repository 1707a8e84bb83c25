// An upload that stalls, is cut or is cancelled on its way to the device never
// leaves a shortened file there: the device simulator sits behind a proxy that
// breaks the first upload passing through it (hostile_peer.py proxy).
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stop_token>
#include <thread>

#include "kvx/device/device_ftp_client.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/net/operation_control.hpp"
#include "test_support.hpp"

namespace kvx {
namespace {
using namespace kvx::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

struct BreakCase {
    const char* name;
    std::vector<std::string> proxy;  // the fault
    std::size_t size;                // of the new file
    bool cancel;                     // stopped from another thread during the stall
    PutBack put_back;
};

class BrokenUpload : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BrokenUpload, LeavesTheDeviceFileAsItWas) {
    const BreakCase& c = GetParam();
    TempDir root("device"), backups("backups");
    const std::string before = random_bytes(150000, 1);
    root.write("INIT.CID", before);
    Simulator sim(root.path());
    std::vector<std::string> args = {"proxy", "--target", std::to_string(sim.ftp_port)};
    args.insert(args.end(), c.proxy.begin(), c.proxy.end());
    HostilePeer proxy(args);

    FtpOptions options = quick_options();
    options.timeout = c.cancel ? 30s : 500ms;
    DeviceFtpClient device("127.0.0.1", proxy.port, TEST_LOGIN, options);
    const auto backup = backups.path() / "INIT.CID";
    device.set_replaced_file_backup([&](const std::string&, const std::string& bytes) {
        backups.write("INIT.CID", bytes);
        return backup;
    });
    std::stop_source stop;
    device.set_operation_control({stop.get_token(), {}});
    std::thread canceller;
    std::atomic<Clock::rep> stopped_at{0};
    if (c.cancel)
        canceller = std::thread([&] {
            // Once the transfer is under way and stalled.
            proxy.process->wait_for_line("fault", 20s);
            std::this_thread::sleep_for(200ms);
            stopped_at = Clock::now().time_since_epoch().count();
            stop.request_stop();
        });

    std::string error;
    try {
        device.upload_buf_file("INIT.CID", random_bytes(c.size, 2));
        ADD_FAILURE() << "the broken upload passed for a whole one";
    } catch (const UploadFailedError& e) {
        EXPECT_FALSE(c.cancel);
        EXPECT_EQ(e.put_back, c.put_back);
        EXPECT_EQ(e.backup, backup);
        error = e.what();
    } catch (const net::OperationCancelled& e) {
        EXPECT_TRUE(c.cancel);
        // Aborted and checked at once, not after the 30 s time-out.
        EXPECT_LT(Clock::now() - Clock::time_point(Clock::duration(stopped_at.load())), 5s);
        error = e.what();
    }
    if (canceller.joinable()) canceller.join();
    EXPECT_NE(proxy.process->output().find("fault"), std::string::npos) << "the fault was not met";
    EXPECT_NE(error.find(c.put_back == PutBack::restored ? "was put back on the device from its backup " +
                                                               backup.string()
                                                         : "The device kept its previous INIT.CID (backup: " +
                                                               backup.string() + ")"),
              std::string::npos)
        << error;
    // The device ends the broken transfer after the stall has passed.
    sim.process->wait_for_line("ftp STOR INIT.CID", 10s);
    EXPECT_TRUE(root.read("INIT.CID") == before) << "the device's file changed: " << root.read("INIT.CID").size()
                                                 << " bytes of " << before.size();
    EXPECT_EQ(backups.read("INIT.CID"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenUpload,
    ::testing::Values(
        // The path stops taking data for longer than the time-out, then goes
        // on: what was sent before the give-up still reaches the device.
        BreakCase{"stall", {"--fault", "stall", "--after", "262144", "--seconds", "2"}, 8u << 20, false,
                  PutBack::unchanged},
        // The path ends the data connection normally halfway: the device
        // stores half a file and says 226.
        BreakCase{"cut", {"--fault", "cut", "--after", "262144"}, 8u << 20, false, PutBack::restored},
        // Cut after every byte left the client: only the check finds it.
        BreakCase{"cut_small", {"--fault", "cut", "--after", "65536"}, 200000, false, PutBack::restored},
        BreakCase{"cancel", {"--fault", "stall", "--after", "262144", "--seconds", "3"}, 8u << 20, true,
                  PutBack::unchanged}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

TEST(UploadCheck, AWholeUploadIsCheckedAndStays) {
    TempDir root("device");
    root.write("INIT.CID", "old");
    Simulator sim(root.path());
    auto device = sim.client();
    device.set_replaced_file_backup([](const std::string&, const std::string&) { return std::filesystem::path("b"); });
    const std::string bytes = random_bytes(300000, 3);
    device.upload_buf_file("INIT.CID", bytes);
    EXPECT_EQ(root.read("INIT.CID"), bytes);
    sim.process->stop();
    // The simulator does not answer SIZE: the file was read back.
    const std::string trace = sim.process->output();
    EXPECT_NE(trace.find("ftp SIZE INIT.CID -> 502"), std::string::npos) << trace;
    EXPECT_NE(trace.find("ftp RETR INIT.CID (300000 bytes)"), std::string::npos) << trace;
}

}  // namespace
}  // namespace kvx
