// The device client against the device simulator: vendor commands, "B" replies,
// the damaged file system, reboot, format, protocol ports and Modbus.
#include <gtest/gtest.h>

#include <mutex>

#include "kvx/device/diagnostics.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/device/reboot_monitor.hpp"
#include "kvx/device/version_reply.hpp"
#include "kvx/net/timed_connection.hpp"
#include "test_support.hpp"

namespace kvx {
namespace {
using namespace kvx::test;
using namespace std::chrono_literals;

/// Collects the console diagnostics while alive.
class DiagnosticCapture {
public:
    // Puts its own sink in place and keeps the old one for the destructor. The sink holds a
    // pointer to this object, so the object must stay alive and unmoved until then. Each line is
    // copied, because a string_view does not own its text.
    DiagnosticCapture() {
        previous_ = set_device_diagnostic_sink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    // Restores whatever sink was there before, so nested captures have to end in reverse order of
    // their creation.
    ~DiagnosticCapture() { set_device_diagnostic_sink(previous_); }
    std::vector<std::string> lines() {
        // The lock keeps the copy whole if another thread reports a line meanwhile; the caller
        // gets its own list and needs no lock.
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    DiagnosticSink previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(Simulator, ListingWithVersionAndFileOperations) {
    TempDir root("sim");
    root.write("INIT.CID", "<SCL/>");
    root.write("0E0D0200.104", "<104/>");
    Simulator sim(root.path(), {"--ram", "51200"});
    auto device = sim.client();
    auto listing = device.list_files_with_version();
    EXPECT_EQ(listing.files, (std::vector<std::string>{"0E0D0200.104", "INIT.CID"}));
    auto version = parse_device_version_reply(listing.version_tokens);
    EXPECT_EQ(version.hex_device_version, "0E0D0203");
    EXPECT_EQ(version.hex_comm_unit, "0E0D0200");
    EXPECT_EQ(version.ram, "51200");
    // "../NAME" is the same file as "NAME".
    EXPECT_EQ(device.download_buf_file("../0E0D0200.104"), "<104/>");
    device.upload_buf_file("../0E0D0200.104", "<new/>");
    EXPECT_EQ(root.read("0E0D0200.104"), "<new/>");
    device.rename("INIT.CID", "INIT.CI0");
    device.delete_file("0E0D0200.104");
    EXPECT_EQ(root.names(), std::vector<std::string>{"INIT.CI0"});
    // One leading "../" is accepted as the device's own way of naming a file; a path that climbs
    // further is refused with a permanent error.
    EXPECT_THROW(device.download_buf_file("../../etc/passwd"), FtpPermError);
    EXPECT_EQ(device.welcome().substr(0, 3), "220");
    EXPECT_NE(sim.process->output().find("ftp GVER -> 200 0E0D0203"), std::string::npos);
    // The trace shows asterisks where the password was, so the simulator's output can be printed
    // in test logs.
    EXPECT_NE(sim.process->output().find("ftp PASS *** -> 230"), std::string::npos);
}

TEST(Simulator, CyrillicNamesTravelInTheDeviceCodePage) {
    TempDir root("sim");
    // The name is UTF-8 on disk and in the client's interface; only the connection between them
    // uses the code page. Listing, download and rename each have to convert it.
    root.write("Звіт.cid", "cyrillic");
    Simulator sim(root.path());
    auto device = sim.client();
    EXPECT_EQ(device.list_files_with_version().files, std::vector<std::string>{"Звіт.cid"});
    EXPECT_EQ(device.download_buf_file("Звіт.cid"), "cyrillic");
    device.rename("Звіт.cid", "Архів.cid");
    EXPECT_EQ(root.names(), std::vector<std::string>{"Архів.cid"});
}

TEST(Simulator, DamagedFileSystemIsReportedAndFormattedOnlyWhenAsked) {
    TempDir root("sim");
    root.write("INIT.CID", "x");
    Simulator sim(root.path(), {"--damaged-fs"});
    auto device = sim.client();
    EXPECT_THROW(device.list_files_with_version(), DamagedFileSystemError);
    // The failed listing must leave the files alone. Formatting takes the explicit send_format()
    // below, which also clears the damaged state, so the last listing succeeds.
    EXPECT_EQ(root.names(), std::vector<std::string>{"INIT.CID"});
    device.send_format();
    EXPECT_TRUE(root.names().empty());
    EXPECT_TRUE(device.list_files_with_version().files.empty());
}

TEST(Simulator, FormatEmptiesTheFolderWithABReply) {
    TempDir root("sim");
    root.write("INIT.CID", "x");
    root.write("0E0D0200.104", "y");
    Simulator sim(root.path());
    auto device = sim.client();
    // Created before the command, so a complaint about its reply would be caught here.
    DiagnosticCapture diagnostics;
    device.send_format();
    EXPECT_TRUE(root.names().empty());
    EXPECT_TRUE(diagnostics.lines().empty());  // the "B" reply is a completion
}

TEST(Simulator, RebootClosesEveryPortThenComesBack) {
    TempDir root("sim");
    root.write("0E0D0200.104", "y");
    Simulator sim(root.path());
    auto device = sim.client();
    // The result is the port that answered, or no value. The .104 file in the folder is what makes
    // the simulator open the IEC 104 port.
    EXPECT_EQ(device.is_work_protocol_available(), sim.iec104_port);
    DiagnosticCapture diagnostics;
    device.send_reboot();
    // The "B" reply counts as completion; only the dropped session's QUIT fails.
    for (const auto& line : diagnostics.lines()) EXPECT_EQ(line.rfind("REBOOT", 0), std::string::npos) << line;
    // The ports close some time after the reply. Without this wait the checks below could still
    // reach the old ones.
    sim.process->wait_for_line("reboot: every port closed");
    EXPECT_FALSE(device.is_ftp_available());
    EXPECT_FALSE(device.is_work_protocol_available().has_value());
    std::vector<RebootProgress> rounds;
    // The simulator stays down for 1 s. The first look comes after 100 ms and must find FTP down;
    // 30 rounds with 100 ms between them add up to about 3 s, enough to see it come back.
    auto outcome = wait_for_reboot(device, [&](const RebootProgress& p) { rounds.push_back(p); },
                                   RebootTimings{100ms, 30, 100ms});
    EXPECT_EQ(outcome, RebootOutcome::completed);
    ASSERT_FALSE(rounds.empty());
    // rounds_left includes the round being reported, so it starts at the full 30 and not at 29.
    EXPECT_EQ(rounds.front().rounds_left, 30);
    EXPECT_FALSE(rounds.front().ftp_up);
}

TEST(Simulator, TemporaryFailureReplyToRebootOnlyGoesToTheConsole) {
    TempDir root("sim");
    Simulator sim(root.path(), {"--reboot-reply", "421 Busy"});
    auto device = sim.client();
    DiagnosticCapture diagnostics;
    // A device going down may answer with an error, so a failure reply is passed to the diagnostic
    // sink and not thrown.
    EXPECT_NO_THROW(device.send_reboot());
    auto lines = diagnostics.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "REBOOT command response: 421 Busy");
}

TEST(Simulator, DeviceWithoutProtocolAndUnreachableAfterReboot) {
    TempDir root("sim");
    // 30 s of down-time outlasts the two short rounds below, so the device cannot come back during
    // the test.
    Simulator sim(root.path(), {"--reboot-seconds", "30"});
    auto device = sim.client();
    EXPECT_FALSE(device.is_work_protocol_available().has_value());
    // FTP answers but the folder holds no protocol file, so the wait ends as protocol_not_ready;
    // after the reboot FTP itself is gone and the outcome changes. The empty callback means that
    // no progress is reported.
    EXPECT_EQ(wait_for_reboot(device, {}, RebootTimings{0ms, 2, 10ms}), RebootOutcome::protocol_not_ready);
    device.send_reboot();
    sim.process->wait_for_line("reboot: every port closed");
    EXPECT_EQ(wait_for_reboot(device, {}, RebootTimings{0ms, 2, 10ms}), RebootOutcome::ftp_not_available);
}

TEST(Simulator, ProtocolPortFollowsTheFileNames) {
    // Each case names a Simulator field instead of a number, because the ports are known only once
    // that case's simulator has started. The third name is in lower case to show that case does
    // not matter.
    const std::vector<std::pair<std::string, int Simulator::*>> cases = {
        {"INIT.CID", &Simulator::iec61850_port},
        {"0E0D0200.104", &Simulator::iec104_port},
        {"0e0d0200.dnp", &Simulator::dnp3_port},
    };
    for (const auto& [file, port] : cases) {
        TempDir root("sim");
        root.write(file, "x");
        // Present in each case, so a simulator that took the .100 file for an enabled one would
        // open the IEC 104 port too.
        root.write("0E0D0200.100", "disabled file opens nothing");
        Simulator sim(root.path());
        EXPECT_EQ(sim.client().is_work_protocol_available(), sim.*port) << file;
    }
}

// The serial is read with Modbus function 3 first and function 4 as the fallback. Each failed
// function adds one diagnostic line, and if both fail the result is "0000", not an exception.
// Shorter serials are padded to four digits, so 7 gives 0007.
TEST(Simulator, ModbusSerial) {
    struct Case {
        std::vector<std::string> options;
        std::string serial;
        std::size_t diagnostics;
    };
    const std::vector<Case> cases = {
        {{"--serial", "1A2B"}, "1A2B", 0},
        {{"--serial", "7"}, "0007", 0},
        {{"--serial", "BEEF", "--modbus-exception"}, "BEEF", 1},  // function 4 answers
        {{"--serial", "BEEF", "--modbus-short"}, "0000", 2},
    };
    for (const auto& c : cases) {
        TempDir root("sim");
        Simulator sim(root.path(), c.options);
        // A new capture for each case, so the line count starts from zero.
        DiagnosticCapture diagnostics;
        auto device = sim.client();
        EXPECT_EQ(device.get_serial_hex_from_modbus(), c.serial) << c.options.back();
        EXPECT_EQ(diagnostics.lines().size(), c.diagnostics) << c.options.back();
        if (c.diagnostics) EXPECT_EQ(diagnostics.lines().front().rfind("Cannot read serial by Modbus function 3: ", 0), 0u);
    }
}

TEST(Simulator, SerialThatIsNotHexIsRefusedAtStart) {
    TempDir root("sim");
    // A letter outside hex, nothing at all, five digits, and a 0x prefix: the last has four
    // characters, but x is not a hex digit.
    for (const char* serial : {"12G4", "", "12345", "0x12"}) {
        const RunResult run = run_program({std::string(KVX_BIN_DIR) + "/velt-kvx-devsim", "--root", root.path().string(),
                                           "--serial", serial},
                                          {}, {}, std::chrono::seconds(10));
        EXPECT_EQ(run.exit_code, 2) << serial;
        EXPECT_NE(run.err.find(std::string("--serial: not one to four hex digits: ") + serial), std::string::npos)
            << run.err;
    }
}

TEST(Simulator, IdentityMacFromVersionAndSerial) {
    TempDir root("sim");
    Simulator sim(root.path(), {"--serial", "1A2B"});
    // The last two pairs are the serial 1A2B, and the one before them, 0E, matches the first pair
    // of the version. When the serial cannot be read, the second simulator shows, they become
    // 00-00 and an address is still returned.
    EXPECT_EQ(sim.client().get_device_identity_mac("0E0D0203"), "00-80-E1-0E-1A-2B");
    Simulator short_replies(root.path(), {"--modbus-short"});
    // Takes in the diagnostics that the failed serial reads are expected to produce.
    DiagnosticCapture quiet;
    EXPECT_EQ(short_replies.client().get_device_identity_mac("0E0D0203"), "00-80-E1-0E-00-00");
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {
using namespace kvx::test;

TEST(Simulator, RefusedLoginIsTriedRetriesTimesWithoutShowingThePassword) {
    TempDir root("sim");
    Simulator sim(root.path());
    FtpOptions options = quick_options();
    options.retries = 3;
    // The user name is right and only the password is wrong, so the refusal comes at the PASS step
    // that is counted below.
    DeviceFtpClient device("127.0.0.1", sim.ftp_port, FtpLogin{TEST_LOGIN.username, "not-the-password"}, options);
    try {
        device.welcome();
        FAIL();
    } catch (const FtpConnectError& e) {
        // The whole text is compared: it names the address and the cause, and has no room for the
        // password or the server's own words.
        EXPECT_EQ(std::string(e.what()), "FTP login refused by 127.0.0.1:" + std::to_string(sim.ftp_port) +
                                             ": user name or password not accepted");
    }
    sim.process->stop();  // every line it printed has been read
    const std::string trace = sim.process->output();
    std::size_t attempts = 0;
    // Searching again from at + 1 steps past the match just counted. One refused PASS per attempt
    // gives 3, so retries is the total number of attempts, not the number of extra ones.
    for (auto at = trace.find("ftp PASS *** -> 530"); at != std::string::npos; at = trace.find("ftp PASS *** -> 530", at + 1))
        ++attempts;
    EXPECT_EQ(attempts, 3u);
    EXPECT_EQ(trace.find("not-the-password"), std::string::npos);
}

// What a bad client can make the simulator hold is bounded, and it stays up.
TEST(Simulator, EndlessLinesHugeUploadsAndIdleConnectionsAreEnded) {
    TempDir root("sim");
    Simulator sim(root.path(), {"--idle-seconds", "0.5", "--max-file-bytes", "1048576"});
    {
        // A bare connection, since the FTP client would not send such input. Its 5 s limit is far
        // above the 0.5 s idle limit, so the simulator is the one to end the session.
        net::TimedConnection raw(5s);
        raw.connect("127.0.0.1", sim.ftp_port);
        EXPECT_EQ(raw.read_line(200).substr(0, 3), "220");
        raw.write_all(std::string(100000, 'A'));  // a command line without end
        EXPECT_EQ(raw.read_line(200), "500 Command line too long");
        char byte;
        // Zero bytes read means that the other side has closed the connection.
        EXPECT_EQ(raw.read_some(&byte, 1), 0u);  // then closed
    }
    {
        net::TimedConnection raw(5s);
        raw.connect("127.0.0.1", sim.ftp_port);
        EXPECT_EQ(raw.read_line(200).substr(0, 3), "220");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(raw.read_line(200), "421 Idle time-out, closing the connection");
        // 400 ms and not 500, because the simulator's idle clock may start a little before this
        // one, which is read only after the greeting has arrived.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    }
    auto device = sim.client();
    // 2u << 20 is 2097152 bytes, twice the limit. The empty folder afterwards shows that no
    // partial file is left behind.
    EXPECT_THROW(device.upload_buf_file("BIG.DAT", std::string(2u << 20, 'x')), FtpError);
    EXPECT_TRUE(root.names().empty());
    sim.process->wait_for_line("552 File larger than 1048576 bytes refused");
    // 1u << 20 is exactly 1048576, so the limit is inclusive. Using the same client also shows
    // that a refused upload does not spoil later ones.
    device.upload_buf_file("SMALL.DAT", std::string(1u << 20, 'y'));  // the limit itself passes
    EXPECT_EQ(root.read("SMALL.DAT").size(), 1u << 20);
}

}  // namespace
}  // namespace kvx
