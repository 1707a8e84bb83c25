// The IEC 104 plug-in's device side: remote file name, download with backup
// record and stamps, compatibility, upload options, template choice and restore.
#include <gtest/gtest.h>

#include "kvx/core/atomic_file.hpp"
#include "kvx/device/device_check_result.hpp"
#include "kvx/packages/package_builders.hpp"
#include "kvx/protocols/iec104_device_config_io.hpp"
#include "kvx/protocols/iec104_protocol.hpp"
#include "kvx/testing/fake_host.hpp"
#include "test_support.hpp"

namespace kvx {
namespace {
using namespace kvx::test;
using kvx::testing::FakeHost;
namespace fs = std::filesystem;

std::string fixture(const std::string& fw_device = "14.13.2.3", bool with_signals = true) {
    std::string bytes = read_file_bytes(std::string(KVX_TEST_DATA_DIR) + "/device/device_config.104");
    bytes.replace(bytes.find("fwDevice=\"14.13.2.3\""), 20, "fwDevice=\"" + fw_device + "\"");
    if (!with_signals) {
        // The 8 is the length of "<SIGNAL>", so the opening and closing tags stay and only what
        // lies between them is removed.
        const auto start = bytes.find("<SIGNAL>") + 8;
        bytes.erase(start, bytes.find("</SIGNAL>") - start);
    }
    return bytes;
}

// Versions are given as hex pairs, one per dotted part: 0E0D0200 stands for 14.13.2.0. The tests
// below compare these with the decimal form kept in the documents.
DeviceCheckResult checked(const std::string& hex_device, const std::string& hex_comm = "0E0D0200") {
    DeviceCheckResult r;
    r.set_hex_device_version(hex_device);
    r.set_hex_comm_unit(hex_comm);
    return r;
}

TEST(Iec104DeviceConfigIO, RemoteFileIgnoresTheLastVersionByte) {
    DeviceFtpClient client("127.0.0.1");
    Iec104DeviceConfigIO io(client, "0E0D02FF");
    // The last pair, FF, becomes 00, so devices that differ only in the fourth part use the same
    // remote file name. No device needs to be running for this.
    EXPECT_EQ(io.get_remote_file_name(), "0E0D0200.104");
    EXPECT_EQ(io.get_remote_path(), "../0E0D0200.104");
}

TEST(Iec104Protocol, DownloadKeepsTheRawFileAndStampsTheDocument) {
    TempDir device("dev");
    device.write("0E0D0200.104", fixture());
    // The simulated device reports FF as its last byte while its file is stored with 00, so the
    // download works only if the remote name is built with the last byte cleared.
    Simulator sim(device.path(), {"--device-version", "0E0D02FF"});
    auto client = sim.client();
    FakeHost host;
    IEC104Protocol plugin(host);
    plugin.download_from_device(client, checked("0E0D02FF", "0E0D0200"));
    ASSERT_EQ(plugin.last_download_backup.size(), 1u);
    // The backup carries the full version, FF included, unlike the file on the device, and its
    // bytes are those from before the stamps were added.
    EXPECT_EQ(plugin.last_download_backup[0].file_name, "0E0D02FF.104");
    EXPECT_EQ(plugin.last_download_backup[0].data, fixture());
    ASSERT_TRUE(plugin.has_data());
    const auto info = plugin.data->info_element;
    EXPECT_STREQ(info.attribute("IPaddr").value(), "127.0.0.1");
    EXPECT_STREQ(info.attribute("fwDevice").value(), "14.13.2.255");
    EXPECT_STREQ(info.attribute("fwComm").value(), "14.13.2.0");

    // A damaged file: the previous document stays, the raw bytes are kept.
    device.write("0E0D0200.104", "<SCL><DEVICE");
    // The backup has to be recorded before parsing starts, and the document replaced only after
    // parsing succeeds. Both checks below depend on that order.
    EXPECT_ANY_THROW(plugin.download_from_device(client, checked("0E0D02FF")));
    EXPECT_EQ(plugin.last_download_backup.at(0).data, "<SCL><DEVICE");
    EXPECT_STREQ(plugin.data->info_element.attribute("fwDevice").value(), "14.13.2.255");

    // A file without INFO cannot take the stamps: the download fails the same way.
    std::string no_info = fixture();
    const auto info_at = no_info.find("<INFO ");
    // Cuts from "<INFO " through the closing "/>"; the + 2 takes in those two characters. The
    // result is still well-formed XML, so the failure comes from the missing element and not from
    // the parser.
    no_info.erase(info_at, no_info.find("/>", info_at) + 2 - info_at);
    device.write("0E0D0200.104", no_info);
    try {
        plugin.download_from_device(client, checked("0E0D02FF"));
        // ADD_FAILURE records the error without leaving the test, so the checks after the catch
        // block still run.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Не знайдено тег <INFO> у файлі.");
    }
    EXPECT_EQ(plugin.last_download_backup.at(0).data, no_info);
    EXPECT_STREQ(plugin.data->info_element.attribute("fwDevice").value(), "14.13.2.255");
}

TEST(Iec104Protocol, CompatibilityComparesThreeParts) {
    FakeHost host;
    IEC104Protocol plugin(host);
    EXPECT_FALSE(plugin.is_compatible_with_device(checked("0E0D0207")));
    // Without a loaded document the program's side of the message is a dash, while the device's
    // side is decoded from hex: 0E0D0207 becomes 14.13.2.7.
    EXPECT_EQ(plugin.get_device_compatibility_error(checked("0E0D0207")),
              "Конфігурація у програмі для приладу: -\n"
              "Підключений прилад має версію:         14.13.2.7\n"
              "Конфігурації приладу і програми несумісні.\nЗАПИС НЕМОЖЛИВИЙ !!!");
    plugin.load_from_bytes(fixture(" 14.13.2.0 "));
    EXPECT_TRUE(plugin.is_compatible_with_device(checked("0E0D0207")));
    EXPECT_FALSE(plugin.is_compatible_with_device(checked("0E0D0300")));
    EXPECT_FALSE(plugin.is_compatible_with_device(DeviceCheckResult{}));
    std::string without = fixture();
    // 21 is the attribute's 20 characters plus the blank after it. A document without a device
    // version fits no device, even one whose version it used to name.
    without.replace(without.find("fwDevice=\"14.13.2.3\" "), 21, "");
    plugin.load_from_bytes(without);
    EXPECT_FALSE(plugin.is_compatible_with_device(checked("0E0D0203")));
}

TEST(Iec104Protocol, UploadOptionsAndSaveWithoutDocument) {
    FakeHost host;
    IEC104Protocol plugin(host);
    // The first option stays disabled both with no document and with a document whose signal list
    // is empty; it takes signals to enable it. The second is normal in all three cases.
    EXPECT_EQ(plugin.get_upload_options_state(), (UploadOptionsState{OptionState::disable, OptionState::normal}));
    TempDir dir("save");
    // With nothing loaded, saving reports false instead of throwing and must not leave an empty
    // file behind.
    EXPECT_FALSE(plugin.save_to_file(dir.path() / "none.104"));
    EXPECT_FALSE(fs::exists(dir.path() / "none.104"));
    plugin.load_from_bytes(fixture("14.13.2.3", false));
    EXPECT_EQ(plugin.get_upload_options_state(), (UploadOptionsState{OptionState::disable, OptionState::normal}));
    plugin.load_from_bytes(fixture());
    EXPECT_EQ(plugin.get_upload_options_state(), (UploadOptionsState{OptionState::normal, OptionState::normal}));
    EXPECT_TRUE(plugin.save_to_file(dir.path() / "saved.104"));
    EXPECT_NO_THROW(Iec104Config::from_file(dir.path() / "saved.104"));
}

TEST(Iec104Protocol, ExportOnlyToExcel) {
    FakeHost host;
    IEC104Protocol plugin(host);
    TempDir dir("export");
    EXPECT_FALSE(plugin.export_file(dir.path() / "none.xlsx", "xlsx"));
    plugin.load_from_bytes(fixture());
    EXPECT_TRUE(plugin.export_file(dir.path() / "signals.xlsx", "xlsx"));
    // An xlsx file is a ZIP archive, and those begin with the letters PK, so this tells a real
    // workbook from text under the same extension.
    EXPECT_EQ(read_file_bytes(dir.path() / "signals.xlsx").substr(0, 2), "PK");
    try {
        plugin.export_file(dir.path() / "signals.pdf", "pdf");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Непідтримуваний формат експорту: pdf");
    }
}

// Builds a template package from three documents for each test. A and B share the first three
// version parts (14.13.2) and C has 14.14.0, so the tests can tell "first match" from "only
// match". Members are constructed in declaration order, so host must stay above plugin, whose
// initializer uses it.
class Iec104Templates : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "src");
        write_file_atomic(dir.path() / "src" / "A_first.104", fixture("14.13.2.1"));
        write_file_atomic(dir.path() / "src" / "B_second.104", fixture("14.13.2.9"));
        write_file_atomic(dir.path() / "src" / "C_other.104", fixture("14.14.0.0"));
        build_templates_package(dir.path() / "src", dir.path() / "iec104.pkg");
        plugin.package_path = dir.path() / "iec104.pkg";
    }
    TempDir dir{"tpl"};
    FakeHost host;
    IEC104Protocol plugin{host};
};

TEST_F(Iec104Templates, FirstMatchingTemplateInManifestOrder) {
    auto item = plugin.find_template_by_device_version(checked("0E0D0205"));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ((*item)["fileName"], "A_first.104");
    EXPECT_TRUE(plugin.can_restore_default_configuration(checked("0E0E0000")));
    EXPECT_FALSE(plugin.can_restore_default_configuration(checked("0E0F0000")));
    EXPECT_FALSE(plugin.can_restore_default_configuration(DeviceCheckResult{}));
    EXPECT_TRUE(plugin.get_factory_restore_files(checked("0E0F0000")).empty());
    EXPECT_EQ(plugin.get_factory_restore_files(checked("0E0D0205")).at(0).fileName, "A_first.104");
    plugin.package_path = dir.path() / "missing.pkg";
    // A package that cannot be opened throws, so callers can tell it from a package without a
    // fitting template.
    EXPECT_ANY_THROW(plugin.can_restore_default_configuration(checked("0E0D0205")));
}

TEST_F(Iec104Templates, RestoreWritesTheTemplateToTheDevice) {
    TempDir device("dev");
    Simulator sim(device.path(), {"--device-version", "0E0D0205"});
    auto client = sim.client();
    auto item = plugin.restore_default_configuration(client, checked("0E0D0205"));
    EXPECT_EQ(item["fileName"], "A_first.104");
    // The template is stored under the name the device expects, not under its own name in the
    // package.
    EXPECT_EQ(device.names(), std::vector<std::string>{"0E0D0200.104"});
    EXPECT_STREQ(Iec104Config::from_bytes(device.read("0E0D0200.104")).info_element.attribute("fwDevice").value(),
                 "14.13.2.1");
    // With no fitting template the two restore calls differ: the default restore throws, the
    // factory restore returns an empty list.
    EXPECT_THROW(plugin.restore_default_configuration(client, checked("0E0F0000")), std::runtime_error);
    EXPECT_FALSE(plugin.restore_factory_configuration(client, checked("0E0D0205")).empty());
    EXPECT_TRUE(plugin.restore_factory_configuration(client, checked("0E0F0000")).empty());
}

}  // namespace
}  // namespace kvx
