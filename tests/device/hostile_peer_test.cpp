// The device link against peers that break the rules: dripping replies,
// transfers that never end, endless listings, odd code pages and replies.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "kvx/device/device_ftp_client.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/device/modbus_serial.hpp"
#include "kvx/device/reboot_monitor.hpp"
#include "kvx/device/version_reply.hpp"
#include "test_support.hpp"

namespace kvx {
namespace {
using namespace kvx::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One attempt only: with more, a single failure would take several time-outs plus the delays
// between them, and the elapsed-time checks below would no longer measure one time-out.
FtpOptions limited(std::chrono::milliseconds timeout) {
    FtpOptions options = quick_options();
    options.timeout = timeout;
    options.retries = 1;
    return options;
}

// Turns the outcome into text that can be compared. A normal finish gives "no error", so a missing
// failure shows up as a plain mismatch. Only exceptions derived from std::exception are caught;
// others go on to the test framework.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return describe_error(e);
    }
    return "no error";
}

// A byte every 50 ms keeps every single read alive; the reply as a whole must
// still end within the time-out.
TEST(HostilePeer, DrippingReplyEndsWithATimeOut) {
    HostilePeer peer({"drip"});
    FtpClient ftp("127.0.0.1", peer.port, TEST_LOGIN, limited(400ms));
    const auto start = Clock::now();
    const std::string error = error_of([&] { ftp.connect(); });
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;
    // At one byte per 50 ms about 8 bytes fit into the 400 ms limit. If each byte restarted the
    // limit, the call would run on past this bound; the spare 1.6 s is for slow machines.
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST(HostilePeer, TricklingDownloadEndsWithATimeOut) {
    HostilePeer peer({"ftp", "--trickle"});
    FtpClient ftp("127.0.0.1", peer.port, TEST_LOGIN, limited(500ms));
    // Connecting stays outside the measured part, so the time and the error below belong to the
    // transfer alone.
    ftp.connect();
    const auto start = Clock::now();
    const std::string error = error_of([&] { ftp.download_buf_file("slow.bin"); });
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;
    EXPECT_LT(Clock::now() - start, 3s);
}

TEST(HostilePeer, EndlessListingIsRefusedEarly) {
    HostilePeer peer({"ftp", "--huge-listing"});
    FtpClient ftp("127.0.0.1", peer.port, TEST_LOGIN, limited(5s));
    ftp.connect();
    const std::string error = error_of([&] { ftp.list_files(); });
    // The exact text matters: with a 5 s limit, a listing stopped by the clock instead of by its
    // size would give a different error.
    EXPECT_EQ(error, "Listing too large");
}

TEST(HostilePeer, DownloadPastTheCapIsRefused) {
    HostilePeer peer({"ftp", "--files", "ABCDEFGH.CID"});
    FtpOptions options = limited(5s);
    options.max_download_bytes = 10;  // the file is "<ABCDEFGH.CID>", 14 bytes
    FtpClient ftp("127.0.0.1", peer.port, TEST_LOGIN, options);
    ftp.connect();
    EXPECT_EQ(error_of([&] { ftp.download_buf_file("ABCDEFGH.CID"); }), "File ABCDEFGH.CID is larger than 10 bytes");
}

TEST(HostilePeer, MultiLineVersionReplyIsReadFromItsLastLine) {
    HostilePeer peer({"ftp", "--gver-multiline", "--files", "INIT.CID"});
    DeviceFtpClient device("127.0.0.1", peer.port, TEST_LOGIN, limited(5s));
    // No connect() is needed here, unlike with FtpClient above: the listing call opens the session
    // itself.
    const FilesWithVersion listing = device.list_files_with_version();
    EXPECT_EQ(listing.files, std::vector<std::string>{"INIT.CID"});
    const auto versions = parse_device_version_reply(listing.version_tokens);
    EXPECT_EQ(versions.hex_device_version, "0E0D0203");
    EXPECT_EQ(versions.hex_comm_unit, "0E0D0200");
    EXPECT_EQ(versions.ram, "4096");
}

TEST(HostilePeer, NamesInTheDeviceCodePageBecomeUtf8AndGoBack) {
    HostilePeer peer({"ftp", "--cp1251"});
    FtpClient ftp("127.0.0.1", peer.port, TEST_LOGIN, limited(5s));
    ftp.connect();
    const auto names = ftp.list_files();
    // ASSERT rather than EXPECT, because names[0] is read below and an empty list would make that
    // undefined behaviour.
    ASSERT_EQ(names, std::vector<std::string>{"Звіт.cid"});
    // dump() throws on bytes that are not valid UTF-8, so this proves the name was converted and
    // not passed through raw.
    EXPECT_EQ(nlohmann::json(names).dump(), "[\"Звіт.cid\"]");
    // The UTF-8 name goes back in as it came out; the peer finds the file only if the client
    // converts it to the device's code page again.
    EXPECT_EQ(ftp.download_buf_file(names[0]), "cyrillic");
    ftp.delete_file(names[0]);
    EXPECT_TRUE(ftp.list_files().empty());
    // A name the code page cannot hold never reaches the device.
    EXPECT_EQ(error_of([&] { ftp.delete_file("名前.cid"); }),
              "Text that the device's code page (Windows-1251) cannot hold");
}

TEST(HostilePeer, RefusedLoginNeverRepeatsTheServersReply) {
    HostilePeer peer({"ftp", "--echo-pass"});
    FtpClient ftp("127.0.0.1", peer.port, TEST_LOGIN, limited(5s));
    const std::string error = error_of([&] { ftp.connect(); });
    EXPECT_NE(error.find("FTP login refused"), std::string::npos) << error;
    // Looks for the password itself in the error text, so quoting any reply that contains it fails
    // the test.
    EXPECT_EQ(error.find(TEST_LOGIN.password), std::string::npos) << error;
}

TEST(HostilePeer, DamagedFileSystemIsReportedNotFormatted) {
    HostilePeer peer({"ftp", "--damaged"});
    DeviceFtpClient device("127.0.0.1", peer.port, TEST_LOGIN, limited(5s));
    EXPECT_THROW(device.list_files_with_version(), DamagedFileSystemError);
}

TEST(HostilePeer, ModbusAnswerWithAnotherTransactionAndFourBytesGivesTheSerial) {
    HostilePeer peer({"modbus-wide"});
    EXPECT_EQ(read_modbus_serial_hex("127.0.0.1", peer.port), "1A2B");
}

// A device that accepts connections but never greets: each round gives up
// after its short greeting limit instead of the full connect with retries.
TEST(HostilePeer, RebootRoundsStayShortAgainstASilentService) {
    TempDir root("silent");
    PyFtpServer silent(root.path(), "silent");
    // These slow options are the point: one full connect could take 3 x 30 s. With the 200 ms
    // greeting limit, three rounds need about 3 x (200 + 10) ms, well inside the 3 s checked
    // below.
    FtpOptions patient;  // 30 s time-out, three attempts
    patient.retry_delay = 2s;
    DeviceFtpClient device("127.0.0.1", silent.port, TEST_LOGIN, patient);
    RebootTimings timings;
    timings.first_wait = 0ms;
    timings.rounds = 3;
    timings.round_wait = 10ms;
    timings.greeting_limit = 200ms;
    int reports = 0;
    const auto start = Clock::now();
    EXPECT_EQ(wait_for_reboot(device, [&](const RebootProgress&) { ++reports; }, timings),
              RebootOutcome::ftp_not_available);
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(reports, 3);
}

}  // namespace
}  // namespace kvx
