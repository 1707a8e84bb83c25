// velt-kvx-cli device under the GUI's rules: backups before every replace, the
// after-upload action, uploads without signals, damaged file systems, option
// checks. Each test runs the tool against the simulator.
#include <gtest/gtest.h>

#include "kvx/core/translate.hpp"

#include <regex>

#include "kvx/core/atomic_file.hpp"
#include "test_support.hpp"

namespace kvx {
namespace {
using namespace kvx::test;
namespace fs = std::filesystem;

// Read from disk on each call, so a test can edit its own copy and later compare the device file
// with a fresh, unedited one.
std::string fixture_bytes() { return read_file_bytes(std::string(KVX_TEST_DATA_DIR) + "/device/device_config.104"); }

// Puts the subcommand and its options first, then the address and the simulator's ports, and runs
// the tool in cwd, where relative names such as edited.104 are looked up. A null sim leaves
// address and ports out, for tests of the option parsing that need no device.
RunResult device_cli(const Simulator* sim, const fs::path& cwd, std::vector<std::string> args) {
    std::vector<std::string> argv = {std::string(KVX_BIN_DIR) + "/velt-kvx-cli", "device"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (sim) {
        argv.insert(argv.end(), {"--ip", "127.0.0.1"});
        for (const auto& a : sim->cli_port_args()) argv.push_back(a);
    }
    return run_program(argv, Simulator::login_env(), cwd.string());
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Both runs talk to the same simulator, so the second meets the damage that the first only
// reported. The option alone decides between a refusal with exit code 1 and a format.
TEST(CliDeviceRules, DamagedFileSystemIsReportedAndFormattedOnlyOnRequest) {
    TempDir device("dev"), work("cli");
    device.write("INIT.CID", "<SCL/>");
    Simulator sim(device.path(), {"--damaged-fs"});
    RunResult r = device_cli(&sim, work.path(), {"check"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Device file system is damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--format-damaged"), std::string::npos) << r.err;
    // The file is still there, so the refused run formatted nothing.
    EXPECT_EQ(device.names(), std::vector<std::string>{"INIT.CID"});
    r = device_cli(&sim, work.path(), {"check", "--format-damaged"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Formatting takes the device's files with it; the empty listing shows that it took place.
    EXPECT_TRUE(device.names().empty());
}

TEST(CliDeviceRules, UploadWithoutABackupLeavesTheDeviceFile) {
    TempDir device("dev"), work("cli");
    device.write("0E0D0200.104", fixture_bytes());
    Simulator sim(device.path());
    std::string edited = fixture_bytes();
    // Both names are 8 characters long, so the file keeps its length. If the fixture lost the
    // text, find would give npos and replace would throw, which ends the test instead of uploading
    // an unedited copy.
    edited.replace(edited.find("Feeder 7"), 8, "Feeder 8");
    work.write("edited.104", edited);
    work.write("not-a-folder", "x");  // bkp_dev cannot be made inside a file
    RunResult r = device_cli(&sim, work.path(),
                             {"upload", "edited.104", "--no-reboot", "--backup-dir", (work.path() / "not-a-folder").string()});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("Backup of ../0E0D0200.104 failed, the device file was not replaced"), std::string::npos)
        << r.err;
    // The upload differs from the fixture, so equal bytes here show that the failed backup stopped
    // the replacement.
    EXPECT_EQ(device.read("0E0D0200.104"), fixture_bytes());
}

// The first upload replaces the fixture with the edited file, the second replaces the edited file
// with the same bytes. Both replacements must leave a backup, even when they share a time stamp.
TEST(CliDeviceRules, SameSecondUploadsKeepEveryReplacedFile) {
    TempDir device("dev"), work("cli");
    device.write("0E0D0200.104", fixture_bytes());
    Simulator sim(device.path());
    std::string edited = fixture_bytes();
    edited.replace(edited.find("Feeder 7"), 8, "Feeder 8");
    work.write("edited.104", edited);
    for (int i = 0; i < 2; ++i) {
        RunResult r = device_cli(&sim, work.path(), {"upload", "edited.104", "--no-reboot", "--backup-dir", work.path().string()});
        // Ends the test on a failed upload, since the count of backups below assumes two
        // replacements.
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    std::vector<std::string> kept;
    // Walks down through the day folder between bkp_dev and the files. The order of the walk is
    // unspecified, so contents are collected and counted, not looked up by position.
    for (const auto& e : fs::recursive_directory_iterator(work.path() / "bkp_dev"))
        if (e.is_regular_file()) kept.push_back(read_file_bytes(e.path()));
    // The original and the first upload's file, each in a backup of its own
    // (numbered when both fall within one second).
    ASSERT_EQ(kept.size(), 2u);
    // Two files alone would not prove the rule: 0 here would mean that the original was lost, 2
    // that the first upload's file was.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), fixture_bytes()), 1);
}

TEST(CliDeviceRules, AfterUploadActionComesFromTheOptionOrTheSettings) {
    struct Case {
        std::vector<std::string> options;
        std::string settings;  // settings.json in the working folder, if any
        // Whether the tool must announce a reboot on its standard output.
        bool reboots;
    };
    // In the third row the setting alone turns the reboot off. In the fourth the setting says
    // no_reboot but --reboot is given, and the option wins.
    const std::vector<Case> cases = {
        {{}, "", true},
        {{"--no-reboot"}, "", false},
        {{}, R"({"upload_after_action": "no_reboot"})", false},
        {{"--reboot"}, R"({"upload_after_action": "no_reboot"})", true},
    };
    for (const auto& c : cases) {
        // New folders and a new simulator for each case, so the settings.json or the reboot of one
        // case cannot reach the next.
        TempDir device("dev"), work("cli");
        device.write("0E0D0200.104", fixture_bytes());
        work.write("same.104", fixture_bytes());
        if (!c.settings.empty()) work.write("settings.json", c.settings);
        Simulator sim(device.path());
        std::vector<std::string> args = {"upload", "same.104", "--backup-dir", work.path().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = device_cli(&sim, work.path(), args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("Data uploaded to device"), std::string::npos) << r.out;
        // Compares in both directions: a missing reboot fails the case as much as an unwanted one.
        EXPECT_EQ(r.out.find("REBOOTING 127.0.0.1") != std::string::npos, c.reboots) << c.settings << r.out;
    }
}

TEST(CliDeviceRules, Iec104FileWithoutSignalsIsNotUploaded) {
    TempDir device("dev"), work("cli");
    device.write("0E0D0200.104", fixture_bytes());
    Simulator sim(device.path());
    std::string empty = fixture_bytes();
    // The closing tag is 9 characters long, so `to` points just behind it and to - from covers the
    // element with its contents.
    const auto from = empty.find("<SIGNAL>"), to = empty.find("</SIGNAL>") + 9;
    // The element stays and is only emptied, so the refusal is about the missing signals and not
    // about a missing element.
    empty.replace(from, to - from, "<SIGNAL />");
    work.write("empty.104", empty);
    RunResult r = device_cli(&sim, work.path(), {"upload", "empty.104", "--no-reboot"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("has no signals"), std::string::npos) << r.err;
    EXPECT_EQ(device.read("0E0D0200.104"), fixture_bytes());
}

// A folder whose templates/ holds the IEC 61850 package of the build.
void add_iec61850_templates(const TempDir& work) {
    // copy_file throws when its source is missing or its target exists: the package must be built
    // before these tests run, and a working folder takes this call only once.
    fs::create_directories(work.path() / "templates");
    fs::copy_file(fs::path(KVX_BIN_DIR) / "templates" / "iec61850.pkg", work.path() / "templates" / "iec61850.pkg");
}

// Gives the contents of the backups, not their paths, in no fixed order. A missing bkp_dev yields
// an empty list, so a test can state that nothing was backed up.
std::vector<std::string> backups_in(const fs::path& dir) {
    std::vector<std::string> kept;
    if (fs::exists(dir / "bkp_dev"))
        for (const auto& e : fs::recursive_directory_iterator(dir / "bkp_dev"))
            if (e.is_regular_file()) kept.push_back(read_file_bytes(e.path()));
    return kept;
}

// The device version is also the stem of the .DAT name and the name of the template source folder
// used below, so these must change together.
const std::vector<std::string> DEVICE_02030100 = {"--device-version", "02030100", "--comm-unit-version", "01000001"};

TEST(CliDeviceRules, OnlyAMissingIcdIsRestoredAndTheConfiguredCidStays) {
    TempDir device("dev"), work("cli");
    device.write("INIT.CID", "<configured/>");
    device.write("02030100.DAT", "dat");
    Simulator sim(device.path(), DEVICE_02030100);
    add_iec61850_templates(work);
    // The backup folder is the one backups_in searches; with another, the empty result at the end
    // would prove nothing.
    RunResult r = device_cli(&sim, work.path(), {"switch", "--to", "iec61850", "--backup-dir", work.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("IEC61850: missing only ICD file, restoring ICD"), std::string::npos) << r.out;
    EXPECT_EQ(device.names(), (std::vector<std::string>{"02030100.DAT", "INIT.CID", "VELT_F21.ICD"}));
    EXPECT_EQ(device.read("INIT.CID"), "<configured/>");
    EXPECT_TRUE(backups_in(work.path()).empty());  // nothing was replaced
}

// With two files missing the template's INIT.CID is written as well, over the configured one, so
// this restore does replace a file.
TEST(CliDeviceRules, RestoreOverAConfiguredCidBacksItUpFirst) {
    TempDir device("dev"), work("cli");
    device.write("INIT.CID", "<configured/>");  // the template's .DAT and ICD are missing
    Simulator sim(device.path(), DEVICE_02030100);
    add_iec61850_templates(work);
    RunResult r = device_cli(&sim, work.path(), {"switch", "--to", "iec61850", "--backup-dir", work.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(device.read("INIT.CID"), "<configured/>");
    // Just one backup: the .DAT and the ICD had no predecessor on the device to keep.
    EXPECT_EQ(backups_in(work.path()), std::vector<std::string>{"<configured/>"});
}

// An IEC 61850 file without a configuration revision: the tool cannot ask, so
// it refuses with the question unless --yes answers it.
TEST(CliDeviceRules, OldIec61850FileNeedsYes) {
    TempDir device("dev"), work("cli");
    const fs::path sources = fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030100";
    for (const char* name : {"INIT.CID", "02030100.DAT", "VELT_F21.ICD"}) device.write(name, read_file_bytes(sources / name));
    Simulator sim(device.path(), DEVICE_02030100);
    add_iec61850_templates(work);
    std::string old = read_file_bytes(sources / "INIT.CID");
    const auto from = old.find("<DAI name=\"configRev\">");
    ASSERT_NE(from, std::string::npos);
    // The closing tag has 6 characters, so the erased length reaches from the opening tag to just
    // behind it. Searching onwards from `from` finds the end of this element and not that of an
    // earlier DAI.
    old.erase(from, old.find("</DAI>", from) + 6 - from);
    // The template's placeholder IED name may not be uploaded; an old file has its own.
    for (auto at = old.find("TEMPLATE"); at != std::string::npos; at = old.find("TEMPLATE", at)) old.replace(at, 8, "FEEDER7");
    work.write("old.cid", old);
    // Shared by both runs, so that --yes is the only difference between them.
    const std::vector<std::string> upload = {"upload", "old.cid", "--no-reboot", "--backup-dir", work.path().string()};
    RunResult r = device_cli(&sim, work.path(), upload);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(kvx::tr("Old IEC 61850 configuration") + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("run again with --yes"), std::string::npos) << r.err;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both whole files on a mismatch.
    EXPECT_TRUE(device.read("INIT.CID") == read_file_bytes(sources / "INIT.CID"));
    std::vector<std::string> with_yes = upload;
    with_yes.push_back("--yes");
    r = device_cli(&sim, work.path(), with_yes);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(device.read("INIT.CID").find("FEEDER7"), std::string::npos);
}

// The marker is read and reported; a device that refuses to delete it does
// not stop the protocol choice.
TEST(CliDeviceRules, FailedCidBadDeleteIsReportedNotFatal) {
    TempDir work("cli");
    HostilePeer peer({"ftp", "--refuse-dele", "--files", "CID_BAD,INIT.CID"});
    // device_cli takes its ports from a Simulator; this peer speaks FTP only, so the arguments are
    // written out with just that port.
    RunResult r = run_program({std::string(KVX_BIN_DIR) + "/velt-kvx-cli", "device", "switch", "--to", "iec61850",
                               "--ip", "127.0.0.1", "--ftp-port", std::to_string(peer.port)},
                              Simulator::login_env(), work.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Cannot delete CID_BAD: 550 permission denied"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Protocol changed to: IEC 61850"), std::string::npos) << r.out;
}

TEST(CliDeviceRules, HelpAndPortRanges) {
    TempDir work("cli");
    RunResult r = device_cli(nullptr, work.path(), {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("device check    --ip ADDRESS"), std::string::npos) << r.out;
    // 65536 is one above the largest 16-bit port. The refusal has exit code 2, apart from the 1
    // that device errors give in these tests.
    for (const char* option : {"--ftp-port", "--modbus-port", "--protocol-ports"}) {
        r = device_cli(nullptr, work.path(), {"check", "--ip", "127.0.0.1", option, "65536"});
        EXPECT_EQ(r.exit_code, 2) << option;
        EXPECT_NE(r.err.find(std::string(option) + ": not a port number (1 to 65535): 65536"), std::string::npos)
            << r.err;
    }
    // r still holds the run of the last option in the loop.
    EXPECT_EQ(count_of(r.err, "device check"), 1u);  // the usage follows the error once
}

// The versions of the GVER reply become parts of device file names: a reply not
// in the device's form stops the command before any file is asked for.
TEST(CliDeviceRules, VersionReplyOutsideTheDevicesFormIsRefusedBeforeAnyPath) {
    TempDir device("dev"), work("cli");
    device.write("0E0D0200.104", fixture_bytes());
    // Three ways to miss the form of eight hex digits: path characters, six digits instead of
    // eight, and eight characters with a G among them. The first entry names its type so that the
    // loop can deduce the list's type; the others are plain braces.
    for (const std::vector<std::string> versions :
         {std::vector<std::string>{"--device-version", "../../../x"}, {"--comm-unit-version", "0E0D02"},
          {"--device-version", "0E0D02G3"}}) {
        SCOPED_TRACE(versions[1]);
        Simulator sim(device.path(), versions);
        RunResult r = device_cli(&sim, work.path(), {"download", "--out", (work.path() / "got.104").string()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("Version reply is not in the device's format"), std::string::npos) << r.err;
        // Stopped before its log is read, because output() gives only what has been printed so far
        // and a late RETR line could be missed.
        sim.process->stop();
        EXPECT_EQ(sim.process->output().find("ftp RETR"), std::string::npos) << sim.process->output();
        EXPECT_FALSE(fs::exists(work.path() / "got.104"));
    }
}

}  // namespace
}  // namespace kvx
