// The IEC 61850 plug-in's INIT.CID exchange and restores against the device
// simulator on loopback ports chosen at run time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/translate.hpp"
#include "kvx/device/device_check_result.hpp"
#include "kvx/protocols/iec61850_protocol.hpp"
#include "kvx/testing/fake_host.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kvx::IEC61850Protocol;
using kvx::LogLevel;
using kvx::testing::FakeHost;

namespace {

const fs::path TEMPLATE_SOURCES = fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850";
// Read during static initialisation, so it has to stay below TEMPLATE_SOURCES: objects in one file
// are built in the order of their definitions.
const std::string TEMPLATE_CID = kvx::read_file_bytes(TEMPLATE_SOURCES / "02030100/INIT.CID");
// The simulator's serial number 1A2B behind the maker's prefix and the version's first byte.
const std::string DEVICE_MAC = "00-80-E1-02-1A-2B";

// Each test gets its own simulated device whose file store is the temporary directory root, so a
// test prepares device files with root.write() and checks uploads with root.read(). The member
// order matters: root is built before the simulator that serves it and destroyed after it, and
// host exists before the protocol that refers to it.
class Iec61850DeviceTransferTest : public ::testing::Test {
protected:
    Iec61850DeviceTransferTest() : root("iec61850_transfer") {
        root.write("INIT.CID", TEMPLATE_CID);
        simulator = std::make_unique<kvx::test::Simulator>(
            root.path(), std::vector<std::string>{"--device-version", "02030100", "--serial", "1A2B"});
        check.set_hex_device_version("02030100");
        check.set_hex_comm_unit("01000001");
        check.ip_address = "127.0.0.1";
        protocol.package_path = fs::path(KVX_BIN_DIR) / "templates/iec61850.pkg";
    }

    kvx::test::TempDir root;
    std::unique_ptr<kvx::test::Simulator> simulator;
    kvx::DeviceCheckResult check;
    FakeHost host;
    IEC61850Protocol protocol{host};
};

}  // namespace

TEST_F(Iec61850DeviceTransferTest, DownloadAppliesTheDeviceIdentityThenUploadWritesTheSaveForm) {
    auto client = simulator->client();
    protocol.download_from_device(client, check);
    // The backup holds the bytes as they were on the device, before the identity is written into
    // the loaded document.
    EXPECT_EQ(protocol.last_download_backup, (std::vector<kvx::DeviceFileRecord>{{"INIT.CID", TEMPLATE_CID}}));
    ASSERT_TRUE(protocol.has_data());
    // An unconfigured template is named after the device's MAC.
    EXPECT_EQ(protocol.data->get_ied_name(), "DEV1A2B");
    // The address comes from the check result and the MAC from the device; the last four digits of
    // that MAC, 1A2B, also end the new IED name.
    EXPECT_EQ(host.lines, (std::vector<FakeHost::Line>{
                              {LogLevel::info, "IEC 61850: оновлено ідентифікацію приладу IP=127.0.0.1, MAC=" +
                                                   DEVICE_MAC}}));

    // Emptied so that the check for no log lines at the end covers the upload alone. The upload
    // can go ahead because the download has already replaced the name TEMPLATE.
    host.lines.clear();
    // The surrounding spaces are deliberate: the address must reach the file trimmed, which the
    // search with the closing and opening brackets proves.
    host.address = "  10.0.0.7 ";
    ASSERT_TRUE(protocol.upload_to_device(client, check));
    const std::string written = root.read("INIT.CID");
    // The save form is taken after the upload, since the upload first puts the address into the
    // document and then writes it.
    EXPECT_EQ(written, protocol.data->prepare_to_save());
    EXPECT_NE(written.find(">10.0.0.7<"), std::string::npos);
    EXPECT_NE(written.find(DEVICE_MAC), std::string::npos);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(Iec61850DeviceTransferTest, DamagedDownloadIsKeptForTheBackupAndLeavesTheDocument) {
    auto client = simulator->client();
    protocol.load_from_bytes(TEMPLATE_CID);
    // Comparing pointers shows that the document was never replaced, not even by an equal one.
    const auto* before = protocol.data.get();
    root.write("INIT.CID", "<SCL");
    EXPECT_THROW(protocol.download_from_device(client, check), std::runtime_error);
    // The backup is recorded before the bytes are parsed, so the user's file survives even when it
    // cannot be loaded.
    EXPECT_EQ(protocol.last_download_backup, (std::vector<kvx::DeviceFileRecord>{{"INIT.CID", "<SCL"}}));
    EXPECT_EQ(protocol.data.get(), before);
    EXPECT_EQ(protocol.data->get_ied_name(), "TEMPLATE");
}

TEST_F(Iec61850DeviceTransferTest, LegacyConfigurationAsksAndDecliningWritesNothing) {
    std::string legacy = TEMPLATE_CID;
    const auto rev = legacy.find("<DAI name=\"configRev\">");
    // The second argument of erase is a count: the position of the closing tag plus its 6
    // characters gives the end, and subtracting rev leaves the length of the whole element.
    legacy.erase(rev, legacy.find("</DAI>", rev) + 6 - rev);
    protocol.load_from_bytes(legacy);
    // Renamed so that the refusal of TEMPLATE cannot be what stops the upload; the missing
    // revision is then the one thing left to ask about.
    protocol.data->rename_local_ied("F21A");
    ASSERT_FALSE(protocol.data->nameplate.has_config_revision());

    auto client = simulator->client();
    // No answer has been prepared in the fake host, and the upload takes that as a refusal.
    EXPECT_FALSE(protocol.upload_to_device(client, check));
    EXPECT_EQ(root.read("INIT.CID"), TEMPLATE_CID);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].title, kvx::tr("Old IEC 61850 configuration"));
    EXPECT_EQ(host.questions[0].text,
              "У конфігурації IEC 61850 не знайдено версію приладу (Logical Node name plate / configRev).\n\n"
              "Файл: поточна конфігурація\n"
              "Підключений прилад: 2.3.1.0\n\n"
              "Це стара версія CID. Якщо ви впевнені, що ця конфігурація сумісна з підключеним приладом, "
              "програма оновить її до Edition 2.0 і завантажить у прилад.\n\n"
              "Впевнені, що потрібно завантажити?");
    EXPECT_EQ(host.lines, (std::vector<FakeHost::Line>{
                              {LogLevel::warning, "IEC 61850: запис старої конфігурації скасовано користувачем"}}));
}

TEST_F(Iec61850DeviceTransferTest, TemplateIedIsNotUploaded) {
    protocol.load_from_bytes(TEMPLATE_CID);
    // Differs from anything the plug-in would produce, so even a partial write would show.
    root.write("INIT.CID", "previous");
    auto client = simulator->client();
    // The simulator's MAC goes in, but the TEMPLATE name blocks the write.
    EXPECT_FALSE(protocol.upload_to_device(client, check));
    EXPECT_EQ(root.read("INIT.CID"), "previous");
    EXPECT_EQ(host.texts(LogLevel::error),
              std::vector<std::string>{"Перед збереженням або upload змініть службову назву IED TEMPLATE"});
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(Iec61850DeviceTransferTest, DefaultRestoreWritesTheTemplateFilesAndLoadsItsCid) {
    auto client = simulator->client();
    // The returned item is the package entry that was chosen, so the caller can tell which
    // template the device now holds.
    const auto item = protocol.restore_default_configuration(client, check);
    EXPECT_EQ(item["deviceVersion"], "02030100");
    for (const char* name : {"INIT.CID", "VELT_F21.ICD", "02030100.DAT"})
        EXPECT_EQ(root.read(name), kvx::read_file_bytes(TEMPLATE_SOURCES / "02030100" / name)) << name;
    ASSERT_TRUE(protocol.has_data());
    // Unlike a download, the restore leaves the name TEMPLATE in the document, so the user has to
    // rename the IED before uploading it again.
    EXPECT_EQ(protocol.data->get_ied_name(), "TEMPLATE");
    // The files are listed in sorted order, and the success line comes after the writes.
    EXPECT_EQ(host.lines, (std::vector<FakeHost::Line>{
                              {LogLevel::info, "IEC61850 restore files: 02030100.DAT, INIT.CID, VELT_F21.ICD"},
                              {LogLevel::success, "IEC61850 template files uploaded"}}));
}
