/*
 * Checks how AppSettings travels between memory, its JSON file and the text typed into the
 * settings dialog. Saving is compared byte for byte, while loading must fall back to defaults for
 * bad content instead of failing. The file tests share a fixture that gives each its own
 * directory, and they write raw text through load_text to see what a load makes of it. The dialog
 * tests need no file and check clamping, fallbacks and the cutting of the lists.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "kvx/core/app_settings.hpp"
#include "kvx/core/atomic_file.hpp"

namespace fs = std::filesystem;
using kvx::AppSettings;

namespace {

// One monitor with its corner at the origin. Loading takes the monitor layout as an argument, so
// the tests do not depend on the screen of the machine they run on.
const std::vector<kvx::MonitorRect> kFullHd = {{0, 0, 1920, 1080}};

// The exact file for default settings: four spaces of indent, list items on their own lines, no
// line break at the end. There is no device_ports key, because ports at their defaults are not
// written. It serves both as expected output and as input that tests alter.
const char* const kDefaultFile =
    "{\n"
    "    \"language\": \"UA\",\n"
    "    \"style\": \"light\",\n"
    "    \"position\": \"1300x850+100+100\",\n"
    "    \"last_template_protocol_id\": \"iec61850\",\n"
    "    \"ip_address\": [\n"
    "        \"1.1.1.1\"\n"
    "    ],\n"
    "    \"ip_address_external\": [\n"
    "        \"1.1.1.1\"\n"
    "    ],\n"
    "    \"recent_config_files\": [],\n"
    "    \"recent_config_files_limit\": 10,\n"
    "    \"recent_ip_addresses_limit\": 5,\n"
    "    \"backup_device_days\": 10,\n"
    "    \"update_backup_limit\": 5,\n"
    "    \"upload_after_action\": \"reboot\"\n"
    "}";

// Gives a test an empty directory and a path for the settings file in it. The file itself is not
// created, which the test for a missing file relies on.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep apart tests that run at the same time in separate
        // processes.
        dir_ = fs::temp_directory_path() / ("kvx_settings_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left. An absent directory
        // is not an error here.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "settings.json";
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Replaces the settings file with the given text and loads it, so one test can call it
    // repeatedly without cleaning up between calls.
    AppSettings load_text(const std::string& text) {
        kvx::write_file_atomic(file_, text);
        return AppSettings::load(file_, kFullHd);
    }
    fs::path dir_, file_;
};

}  // namespace

TEST_F(SettingsFile, DefaultsAreWrittenByteForByte) {
    AppSettings{}.save(file_);
    EXPECT_EQ(kvx::read_file_bytes(file_), kDefaultFile);
}

TEST_F(SettingsFile, ChangedRecordIsWrittenInFileOrderWithListsOnePerLine) {
    AppSettings s;
    s.language = "EN";
    s.style = "dark";
    // A negative x keeps the plus separator before its sign, giving +-1500. With a width of 1400
    // the window ends at -100, to the left of the monitor in kFullHd.
    s.position = "1400x900+-1500+20";
    s.last_template_protocol_id = "iec104";
    s.ip_address = {"192.168.0.10", "10.0.0.1"};
    s.ip_address_external = {};
    // Covers the escaping: quotes and backslashes are escaped, while slashes, the apostrophe and
    // Cyrillic letters go into the file as plain UTF-8.
    s.recent_config_files = {"D:/Конфігурації/п'ятий \"new\".cid", "C:\\cfg\\a.104"};
    // These four numbers are at the ends of their allowed ranges, so the load at the end of the
    // test must return them without clamping.
    s.recent_config_files_limit = 50;
    s.recent_ip_addresses_limit = 100;
    s.backup_device_days = 365;
    s.update_backup_limit = 1;
    s.upload_after_action = "ask";
    s.save(file_);
    EXPECT_EQ(kvx::read_file_bytes(file_),
              "{\n"
              "    \"language\": \"EN\",\n"
              "    \"style\": \"dark\",\n"
              "    \"position\": \"1400x900+-1500+20\",\n"
              "    \"last_template_protocol_id\": \"iec104\",\n"
              "    \"ip_address\": [\n"
              "        \"192.168.0.10\",\n"
              "        \"10.0.0.1\"\n"
              "    ],\n"
              "    \"ip_address_external\": [],\n"
              "    \"recent_config_files\": [\n"
              "        \"D:/Конфігурації/п'ятий \\\"new\\\".cid\",\n"
              "        \"C:\\\\cfg\\\\a.104\"\n"
              "    ],\n"
              "    \"recent_config_files_limit\": 50,\n"
              "    \"recent_ip_addresses_limit\": 100,\n"
              "    \"backup_device_days\": 365,\n"
              "    \"update_backup_limit\": 1,\n"
              "    \"upload_after_action\": \"ask\"\n"
              "}");
    EXPECT_EQ(AppSettings::load(file_, kFullHd), s);
}

TEST_F(SettingsFile, ExtraKeyIsIgnoredAndDroppedAtNextSave) {
    std::string text = kDefaultFile;
    // Index 1 is right behind the opening brace, and the inserted text ends with a comma, so the
    // document stays valid JSON. The unknown key holds nested values to show that its content does
    // not matter.
    text.insert(1, "\n    \"foo\": {\"bar\": [1, 2]},");
    auto s = load_text(text);
    EXPECT_EQ(s, AppSettings{});
    s.save(file_);
    EXPECT_EQ(kvx::read_file_bytes(file_), kDefaultFile);
}

TEST_F(SettingsFile, BadFilesGiveDefaultsFieldByField) {
    AppSettings partial;  // what the partly valid files below must give
    partial.language = "EN";
    partial.recent_config_files = {"a.cid"};

    // Numbers out of range go to the nearest bound and not to the default: 500 to 50, -3 to 1, 0
    // to 1. The days value is the largest unsigned 64-bit number and must give 365. Read as a
    // signed number it would be -1 and end at 1.
    AppSettings clamped;
    clamped.recent_config_files_limit = 50;
    clamped.recent_ip_addresses_limit = 1;
    clamped.backup_device_days = 365;
    clamped.update_backup_limit = 1;

    // The two address lists differ when empty: the external one stays empty, while ip_address gets
    // its default entry back.
    AppSettings empty_lists;
    empty_lists.ip_address_external = {};

    // Text that is not a JSON object gives defaults throughout. In a valid object each field is
    // judged alone: wrong types are not converted, so "7", 2.5 and true leave the default, and one
    // number in an address list rejects the whole list. The binary row passes its length, as its
    // first byte is zero and would otherwise end the string.
    struct Case {
        const char* name;
        std::string text;
        AppSettings expected;
    } cases[] = {
        {"empty", "", AppSettings{}},
        {"blanks", "  \n", AppSettings{}},
        {"truncated", std::string(kDefaultFile).substr(0, 120), AppSettings{}},
        {"not an object", "[1, 2, 3]", AppSettings{}},
        {"string", "\"UA\"", AppSettings{}},
        {"binary", std::string("\x00\xff\xfe", 3), AppSettings{}},
        {"invalid utf-8", "{\"language\": \"E\xffN\"}", AppSettings{}},
        {"wrong types",
         R"({"language": "EN", "style": 1, "position": 1300, "last_template_protocol_id": null,
             "ip_address": "1.2.3.4", "ip_address_external": [1, "2.2.2.2"],
             "recent_config_files": ["a.cid"], "recent_config_files_limit": "7",
             "recent_ip_addresses_limit": 2.5, "backup_device_days": true,
             "update_backup_limit": [], "upload_after_action": {}})",
         partial},
        {"missing keys", R"({"language": "EN", "recent_config_files": ["a.cid"]})", partial},
        {"limits out of range",
         R"({"recent_config_files_limit": 500, "recent_ip_addresses_limit": -3,
             "backup_device_days": 18446744073709551615, "update_backup_limit": 0})",
         clamped},
        {"empty address history", R"({"ip_address": [], "ip_address_external": []})", empty_lists},
    };
    for (const auto& c : cases) EXPECT_EQ(load_text(c.text), c.expected) << c.name;
}

TEST_F(SettingsFile, MissingFileGivesDefaultsAndSaveCreatesIt) {
    EXPECT_EQ(AppSettings::load(file_, kFullHd), AppSettings{});
    // Loading must not create the file; only saving does.
    EXPECT_FALSE(fs::exists(file_));
    AppSettings{}.save(file_);
    EXPECT_TRUE(fs::is_regular_file(file_));
}

TEST_F(SettingsFile, FailedSaveThrowsAndKeepsTheOldFile) {
    AppSettings{}.save(file_);
    AppSettings changed;
    changed.language = "EN";
    // The parent directory does not exist, and save must report that instead of creating it.
    EXPECT_THROW(changed.save(dir_ / "missing" / "settings.json"), std::runtime_error);
    EXPECT_EQ(kvx::read_file_bytes(file_), kDefaultFile);
}

TEST(AppSettings, RestoreDefaultsResetsEveryField) {
    AppSettings s;
    s.language = "EN";
    s.ip_address = {};
    s.recent_config_files = {"x"};
    s.backup_device_days = 3;
    s.upload_after_action = "no_reboot";
    s.restore_defaults();
    EXPECT_EQ(s, AppSettings{});
}

TEST(AppSettings, DialogInputIsClampedWithFallbacksAndCutsTheLists) {
    // The input strings are in the order files, addresses, days, updates, action, and the four
    // numbers are the limits expected from them. Values clamp to 1 and to 50, 100, 365 and 20.
    // Text that is no whole number, such as "7.5", takes the fallback, while blanks around a
    // number and a leading plus are accepted.
    struct Case {
        kvx::SettingsDialogInput input;
        int files, addresses, days, updates;
    } cases[] = {
        {{"500", "1000", "366", "21", "ask"}, 50, 100, 365, 20},
        {{"0", "-4", "0", "0", "ask"}, 1, 1, 1, 1},
        {{"abc", "", "7.5", " ", "ask"}, 10, 20, 30, 5},  // fallbacks differ from the defaults
        {{" 12 ", "+3", "30", "2", "ask"}, 12, 3, 30, 2},
    };
    for (const auto& c : cases) {
        AppSettings s;
        // Sixty entries exceed the highest file limit of 50, so this list is cut in each row. The
        // 30 addresses are fewer than a limit of 100, which is why their expected size is a
        // minimum.
        s.recent_config_files.assign(60, "f.cid");
        s.ip_address.assign(30, "10.0.0.1");
        s.ip_address_external.assign(30, "10.0.0.2");
        s.apply_dialog_input(c.input);
        EXPECT_EQ(s.recent_config_files_limit, c.files) << c.input.recent_config_files_limit;
        EXPECT_EQ(s.recent_ip_addresses_limit, c.addresses) << c.input.recent_ip_addresses_limit;
        EXPECT_EQ(s.backup_device_days, c.days) << c.input.backup_device_days;
        EXPECT_EQ(s.update_backup_limit, c.updates) << c.input.update_backup_limit;
        EXPECT_EQ(s.recent_config_files.size(), static_cast<size_t>(c.files));
        EXPECT_EQ(s.ip_address.size(), std::min<size_t>(30, c.addresses));
        EXPECT_EQ(s.ip_address_external.size(), std::min<size_t>(30, c.addresses));
        EXPECT_EQ(s.upload_after_action, "ask");
    }
}

TEST(AppSettings, RestoreDefaultValuesOfTheDialogAreTheFieldDefaults) {
    const AppSettings d;
    // restore_default is separate from the fallback for unreadable input: for the addresses it is
    // 5, while the fallback is 20. These checks tie the dialog's values to the initial values of
    // the fields, which are defined apart from them.
    EXPECT_EQ(kvx::RECENT_CONFIG_FILES_RULE.restore_default, d.recent_config_files_limit);
    EXPECT_EQ(kvx::RECENT_IP_ADDRESSES_RULE.restore_default, d.recent_ip_addresses_limit);
    EXPECT_EQ(kvx::BACKUP_DEVICE_DAYS_RULE.restore_default, d.backup_device_days);
    EXPECT_EQ(kvx::UPDATE_BACKUP_RULE.restore_default, d.update_backup_limit);
    // Fixes the order of the choices too: the entry at index 1 has to be the default action,
    // "reboot".
    EXPECT_EQ(kvx::UPLOAD_AFTER_ACTION_CHOICES[1].value, d.upload_after_action);
}

TEST_F(SettingsFile, DevicePortsAreWrittenOnlyWhenMovedAndReadPortByPort) {
    AppSettings moved;
    // In the order ftp, modbus, iec61850, iec104, dnp3. The last is still at its default, yet it
    // is written with the others once one port differs.
    moved.device_ports = {2121, 5020, 10102, 12404, 20000};
    moved.save(file_);
    const std::string text = kvx::read_file_bytes(file_);
    EXPECT_NE(text.find("\"device_ports\": {\n        \"ftp\": 2121,\n        \"modbus\": 5020,\n"
                        "        \"iec61850\": 10102,\n        \"iec104\": 12404,\n        \"dnp3\": 20000\n    }"),
              std::string::npos)
        << text;
    EXPECT_EQ(AppSettings::load(file_, kFullHd), moved);

    // A port that is not a whole number within 1..65535 keeps its standard number.
    const AppSettings read = load_text(
        R"({"device_ports": {"ftp": 0, "modbus": 70000, "iec61850": "102", "iec104": 2405, "dnp3": -1, "other": 5}})");
    EXPECT_EQ(read.device_ports, (kvx::DevicePorts{721, 502, 102, 2405, 20000}));
    // A list in place of the object gives the default ports, even though it holds a valid number.
    EXPECT_EQ(load_text(R"({"device_ports": [2121]})").device_ports, kvx::DevicePorts{});
    // A number too large for a port must be refused, not cut down to its low bits.
    EXPECT_EQ(load_text(R"({"device_ports": {"ftp": 18446744073709551615}})").device_ports, kvx::DevicePorts{});
}

TEST(AppSettings, DialogPortsReplaceOnlyValidPorts) {
    AppSettings s;
    // Only the first text is a port once its blanks are trimmed. 0 and 65536 lie just outside the
    // range 1 to 65535, and the other two are not numbers. Unlike the limits, a bad port is not
    // clamped but leaves the present number.
    kvx::SettingsDialogInput input{"10", "5", "10", "5", "reboot", {" 2121 ", "0", "65536", "abc", ""}};
    s.apply_dialog_input(input);
    EXPECT_EQ(s.device_ports, (kvx::DevicePorts{2121, 502, 102, 2404, 20000}));
    s.restore_defaults();
    EXPECT_EQ(s.device_ports, kvx::DevicePorts{});
}
