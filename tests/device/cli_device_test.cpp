// velt-kvx-cli device ... against the device simulator, as a user would run it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "kvx/core/atomic_file.hpp"
#include "kvx/iec104/iec104_config.hpp"
#include "kvx/packages/package_builders.hpp"
#include "test_support.hpp"

namespace kvx {
namespace {
using namespace kvx::test;
namespace fs = std::filesystem;

// Serves both as the device's configuration and as the source of the template package, so a
// restored file can be compared with known values.
const std::string FIXTURE = std::string(KVX_TEST_DATA_DIR) + "/device/device_config.104";

std::string fixture_bytes() { return read_file_bytes(FIXTURE); }

/// A working folder holding templates/iec104.pkg built from the fixture.
struct Workspace {
    // The package is built from a folder, so the fixture is first copied into src104 under a name
    // that carries 14.13.2, the leading parts of the simulator's version 14.13.2.3. It is the only
    // template here: a device of another version finds none in this package.
    Workspace() : dir("cli") {
        fs::create_directories(dir.path() / "src104");
        fs::copy_file(FIXTURE, dir.path() / "src104" / "VELT-F20_14.13.2.104");
        fs::create_directories(dir.path() / "templates");
        build_templates_package(dir.path() / "src104", dir.path() / "templates" / "iec104.pkg");
    }
    // Runs one subcommand in the working folder, with address and ports added behind the caller's
    // arguments. args must not be empty, since its first entry is read to see whether --templates
    // belongs to the command.
    RunResult cli(const Simulator& sim, std::vector<std::string> args) const {
        std::vector<std::string> argv = {std::string(KVX_BIN_DIR) + "/velt-kvx-cli", "device"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--ip", "127.0.0.1"});
        // The build's own packages lie beside the program and would be found first.
        if (args.front() == "switch") argv.insert(argv.end(), {"--templates", (dir.path() / "templates").string()});
        for (const auto& a : sim.cli_port_args()) argv.push_back(a);
        return run_program(argv, Simulator::login_env(), dir.path().string());
    }
    // Checks with EXPECT because ASSERT cannot be used in a function that returns a value. After a
    // failed run without JSON on standard output, parse throws and that ends the test.
    nlohmann::json check(const Simulator& sim) const {
        RunResult r = cli(sim, {"check"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return nlohmann::json::parse(r.out);
    }
    TempDir dir;
};

// INIT.CID alone makes IEC 61850 count as active even though its .DAT file is missing, and the
// .104 file makes IEC 104 active too. With two candidates the tool names no protocol to keep, so
// keep_active is null.
TEST(CliDevice, CheckReportsTwoActiveProtocolsAndChangesNothing) {
    TempDir device("dev");
    device.write("INIT.CID", "<SCL/>");
    device.write("0E0D0200.104", fixture_bytes());
    Simulator sim(device.path());
    Workspace ws;
    auto json = ws.check(sim);
    EXPECT_EQ(json["active"], nlohmann::json({"iec61850", "iec104"}));
    EXPECT_TRUE(json["keep_active"].is_null());
    EXPECT_EQ(json["device_version"]["hex"], "0E0D0203");
    // Each pair of hex digits is one decimal part: 0E, 0D, 02, 03 become 14, 13, 2, 3.
    EXPECT_EQ(json["device_version"]["normalised"], "14.13.2.3");
    EXPECT_EQ(json["comm_unit_version"]["normalised"], "14.13.2.0");
    EXPECT_EQ(json["protocols"]["iec104"]["state"], "active");
    EXPECT_EQ(json["protocols"]["iec61850"]["reason"], "missing_required_files");
    EXPECT_EQ(json["protocols"]["dnp3"]["state"], "not supported");
    // The missing file is 0E0D0200.DAT although the device reports 0E0D0203: the names on the
    // device end in 00, not in the last part of the full version.
    EXPECT_EQ(json["errors"], nlohmann::json({"IEC 61850: missing required files: 0E0D0200.DAT"}));
    // The same two files as at the start: a check only reads.
    EXPECT_EQ(device.names(), (std::vector<std::string>{"0E0D0200.104", "INIT.CID"}));
}

// The other protocol is switched off by renaming its INIT.CID, not by deleting it, so its
// configuration stays on the device.
TEST(CliDevice, SwitchToIec104RenamesInitCid) {
    TempDir device("dev");
    device.write("INIT.CID", "<SCL/>");
    device.write("0E0D0200.DAT", "dat");
    device.write("0E0D0200.104", fixture_bytes());
    Simulator sim(device.path());
    Workspace ws;
    RunResult r = ws.cli(sim, {"switch", "--to", "iec104"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("RENAME INIT.CID -> INIT.CI0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Protocol changed to: IEC 104"), std::string::npos);
    // A second process reads the state anew from the device, so the result does not rest on what
    // the switch printed. With one protocol left, keep_active now has a value.
    auto json = ws.check(sim);
    EXPECT_EQ(json["active"], nlohmann::json({"iec104"}));
    EXPECT_EQ(json["keep_active"], "iec104");
    EXPECT_EQ(json["protocols"]["iec61850"]["state"], "not active");
}

// The device has no .104 file, so the switch must first write one from the workspace's package and
// then rename INIT.CID.
TEST(CliDevice, SwitchRestoresTheTemplateOfTheDeviceVersion) {
    TempDir device("dev");
    device.write("INIT.CID", "<SCL/>");
    device.write("0E0D0200.DAT", "dat");
    Simulator sim(device.path());
    Workspace ws;
    RunResult r = ws.cli(sim, {"switch", "--to", "iec104"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(device.names(), (std::vector<std::string>{"0E0D0200.104", "0E0D0200.DAT", "INIT.CI0"}));
    // Parsing the restored file shows that it arrived whole; its version and its two DO elements
    // are those expected of the template.
    auto restored = Iec104Config::from_bytes(device.read("0E0D0200.104"));
    EXPECT_STREQ(restored.info_element.attribute("fwDevice").value(), "14.13.2.3");
    EXPECT_EQ(restored.do_elements.size(), 2u);
}

// Started from a folder of its own, the tool takes the packages shipped beside it.
TEST(CliDevice, SwitchFromAnotherFolderUsesTheTemplatesBesideTheProgram) {
    // Uses no Workspace and passes no --templates, since either would hide the lookup under test.
    TempDir device("dev"), elsewhere("elsewhere");
    device.write("INIT.CID", "<SCL/>");
    device.write("02030100.DAT", "dat");
    Simulator sim(device.path(), {"--device-version", "02030100"});
    std::vector<std::string> argv = {std::string(KVX_BIN_DIR) + "/velt-kvx-cli", "device", "switch", "--to", "iec104",
                                     "--ip", "127.0.0.1"};
    for (const auto& a : sim.cli_port_args()) argv.push_back(a);
    RunResult r = run_program(argv, Simulator::login_env(), elsewhere.path().string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto restored = Iec104Config::from_bytes(device.read("02030100.104"));
    // The workspace template is named for the VELT-F20; the model VELT-F21 shows that this file
    // came from the packages of the build.
    EXPECT_STREQ(restored.info_element.attribute("model").value(), "VELT-F21");
}

TEST(CliDevice, SwitchWithoutTemplateChangesNothing) {
    TempDir device("dev");
    device.write("INIT.CID", "<SCL/>");
    Simulator sim(device.path(), {"--device-version", "0E0E0203"});
    Workspace ws;
    RunResult r = ws.cli(sim, {"switch", "--to", "iec104"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("Configuration restore is not possible: Unable to restore configuration: templates are missing"),
              std::string::npos)
        << r.err;
    // INIT.CID has not become INIT.CI0, so the failed restore stopped the switch before the old
    // protocol was turned off.
    EXPECT_EQ(device.names(), std::vector<std::string>{"INIT.CID"});
}

// The two copies serve different ends: the saved file is checked for the address and the
// communication unit's version of this connection, the backup must be the device's bytes
// unchanged.
TEST(CliDevice, DownloadWritesTheFileAndItsBackup) {
    TempDir device("dev");
    device.write("0E0D0200.104", fixture_bytes());
    Simulator sim(device.path());
    Workspace ws;
    const fs::path out = ws.dir.path() / "out.104";
    RunResult r = ws.cli(sim, {"download", "--out", out.string(), "--backup-dir", ws.dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto saved = Iec104Config::from_file(out);
    EXPECT_STREQ(saved.info_element.attribute("IPaddr").value(), "127.0.0.1");
    EXPECT_STREQ(saved.info_element.attribute("fwComm").value(), "14.13.2.0");
    std::vector<fs::path> backups;
    for (const auto& e : fs::recursive_directory_iterator(ws.dir.path() / "bkp_dev"))
        if (e.is_regular_file()) backups.push_back(e.path());
    ASSERT_EQ(backups.size(), 1u);
    // The day folder and the time in the name come from the real clock, so only their form is
    // matched: eight digits for the day, six for the time.
    EXPECT_TRUE(std::regex_match(backups[0].parent_path().filename().string(), std::regex("\\d{8}")));
    EXPECT_TRUE(std::regex_match(backups[0].filename().string(),
                                 std::regex("\\d{6}_D0E0D0203_127_0_0_1_0E0D0203\\.104")))
        << backups[0];
    EXPECT_EQ(read_file_bytes(backups[0]), fixture_bytes());
}

TEST(CliDevice, DamagedDownloadKeepsTheLocalFileAndStillBacksUp) {
    TempDir device("dev");
    device.write("0E0D0200.104", "<SCL><DEVICE><INFO");  // cut short
    Simulator sim(device.path());
    Workspace ws;
    const fs::path out = ws.dir.path() / "out.104";
    // A marker that can only survive if the tool checks the download before it touches the local
    // file.
    write_file_atomic(out, "previous");
    RunResult r = ws.cli(sim, {"download", "--out", out.string(), "--backup-dir", ws.dir.path().string()});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("Failed to download configuration from device"), std::string::npos) << r.err;
    EXPECT_EQ(read_file_bytes(out), "previous");
    // The backup is still made from bytes that cannot be parsed, so a damaged file is kept as it
    // was found.
    EXPECT_NE(r.out.find("Backup saved: "), std::string::npos) << r.out;
}

TEST(CliDevice, UploadOfAnIncompatibleFileIsRefused) {
    TempDir device("dev");
    device.write("0E0D0200.104", fixture_bytes());
    Simulator sim(device.path());
    Workspace ws;
    std::string other = fixture_bytes();
    other.replace(other.find("fwDevice=\"14.13.2.3\""), 20, "fwDevice=\"14.13.3.0\"");
    const fs::path file = ws.dir.path() / "other.104";
    write_file_atomic(file, other);
    RunResult r = ws.cli(sim, {"upload", file.string()});
    EXPECT_NE(r.exit_code, 0);
    const std::string text = "Конфігурація у програмі для приладу: 14.13.3.0\n"
                             "Підключений прилад має версію:         14.13.2.3\n"
                             "Конфігурації приладу і програми несумісні.\nЗАПИС НЕМОЖЛИВИЙ !!!\n";
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Current configuration cannot be uploaded to device"), std::string::npos);
    EXPECT_EQ(device.read("0E0D0200.104"), fixture_bytes());
}

TEST(CliDevice, UploadReplacesTheDeviceFileAfterABackup) {
    TempDir device("dev");
    device.write("0E0D0200.104", fixture_bytes());
    Simulator sim(device.path());
    Workspace ws;
    std::string edited = fixture_bytes();
    edited.replace(edited.find("fwDevice=\"14.13.2.3\""), 20, "fwDevice=\"14.13.2.9\"");
    const fs::path file = ws.dir.path() / "edited.104";
    write_file_atomic(file, edited);
    RunResult r = ws.cli(sim, {"upload", file.string(), "--backup-dir", ws.dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Backup saved: "), std::string::npos);
    auto uploaded = Iec104Config::from_bytes(device.read("0E0D0200.104"));
    EXPECT_STREQ(uploaded.info_element.attribute("fwDevice").value(), "14.13.2.9");
}

TEST(CliDevice, RebootWaitSeesTheDeviceComeBack) {
    TempDir device("dev");
    device.write("0E0D0200.104", fixture_bytes());
    Simulator sim(device.path());
    Workspace ws;
    RunResult r = ws.cli(sim, {"reboot", "--wait"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Reboot completed. Active protocol port is available."), std::string::npos) << r.out;
    // The simulator's own log confirms that it went down and returned; the tool's message alone
    // could also come from a port that never closed.
    EXPECT_NE(sim.process->output().find("reboot: device is back"), std::string::npos);
}

TEST(CliDevice, UnreachableDeviceIsOneClearError) {
    TempDir device("dev");
    Workspace ws;
    int port = 0;
    {
        // Lives only inside this block: it yields a port number that was just in use and that
        // nothing listens on once the simulator is gone.
        Simulator sim(device.path());
        port = sim.ftp_port;
    }
    RunResult r = run_program({std::string(KVX_BIN_DIR) + "/velt-kvx-cli", "device", "check", "--ip", "127.0.0.1",
                               "--ftp-port", std::to_string(port)},
                              Simulator::login_env(), ws.dir.path().string());
    EXPECT_EQ(r.exit_code, 1);
    // The whole of standard error is compared, so a second line or a stack of nested messages
    // would fail the test.
    EXPECT_EQ(r.err, "velt-kvx-cli: Device 127.0.0.1 is unavailable\n");
}

/// A TCP connection to 127.0.0.1:port that never says a word; -1 when refused.
int idle_connection(int port) {
    // SOCK_CLOEXEC keeps these connections out of programs started later, which would otherwise
    // inherit them and hold them open after the test has closed its own copies. The caller owns
    // the returned descriptor and closes it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port and address go into the structure in network byte order.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// People leave the simulator running for training: more idle connections than
// it has descriptors turn the newest away, and once they are gone it answers
// as before.
TEST(CliDevice, SimulatorOutOfDescriptorsGoesOnAndAnswersACheckLater) {
    TempDir device("dev");
    device.write("INIT.CID", "<SCL/>");
    device.write("0E0D0200.104", fixture_bytes());
    // The 256 given here lies below the 300 connections opened later, which is what makes the
    // simulator run out.
    Simulator sim(device.path(), {}, 256);
    // Connected before the crowd, so its control connection already has a descriptor and the PASV
    // below fails for want of a second one.
    FtpClient early("127.0.0.1", sim.ftp_port, TEST_LOGIN, quick_options());
    early.connect();
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) idle.push_back(idle_connection(sim.ftp_port));
    // None is refused even though the simulator cannot serve them all: the kernel completes a TCP
    // connection in the listen queue before the program accepts it.
    EXPECT_EQ(std::count(idle.begin(), idle.end(), -1), 0);
    // Waits until the simulator has really run out; a PASV sent earlier could still get a
    // descriptor.
    sim.process->wait_for_line("waiting connection(s) turned away");
    // No descriptor for a data connection either: the client is told so.
    try {
        early.send_command("PASV");
        // Reached only if PASV succeeds. It records a failure without leaving the test, so the
        // connections below are still closed.
        ADD_FAILURE() << "PASV without a descriptor";
    } catch (const FtpTempError& e) {
        // rfind with position 0 tests for a prefix: the reply must begin with this text, whatever
        // follows.
        EXPECT_EQ(std::string(e.what()).rfind("425 Cannot open a data connection", 0), 0u) << e.what();
    }
    // Gives the simulator its descriptors back; the check at the end must then work without a
    // restart.
    for (int fd : idle) ::close(fd);
    early.close();
    Workspace ws;
    const auto json = ws.check(sim);
    EXPECT_EQ(json["active"], nlohmann::json({"iec61850", "iec104"}));
}

}  // namespace
}  // namespace kvx
