/*
 * Runs the IEC 61850 plug-in without a device: loading, saving, exporting, creating from templates
 * and matching templates to configurations and devices. Documents come from the template sources
 * or from the package built from them, pass through the plug-in's data member, and are compared as
 * saved bytes. A FakeHost stands in for the user interface: tests queue file dialog answers in it
 * before a call, and afterwards read its log lines, dialogs, messages and focus requests. Saving
 * needs a renamed IED, so the tests that write files call load_named() first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <set>
#include <string>
#include <tuple>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/translate.hpp"
#include "kvx/device/device_check_result.hpp"
#include "kvx/device/device_ftp_client.hpp"
#include "kvx/protocols/iec61850_protocol.hpp"
#include "kvx/testing/fake_host.hpp"

namespace fs = std::filesystem;
using kvx::IEC61850Protocol;
using kvx::LogLevel;
using kvx::testing::FakeHost;

namespace {

// Our own template sources and the package the build makes of them.
const fs::path TEMPLATE_SOURCES = fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850";
const fs::path TEMPLATE_CID = TEMPLATE_SOURCES / "02030100/INIT.CID";
// Several tests compare what comes out of this package with the source files, so it has to be
// rebuilt when a template source changes.
const fs::path PACKAGE = fs::path(KVX_BIN_DIR) / "templates/iec61850.pkg";

// The log line is expected as this literal, while the warning box shown with it is built from
// translated text.
const std::string TEMPLATE_NAME_ERROR = "Перед збереженням або upload змініть службову назву IED TEMPLATE";
// The warning box's texts in the current language.
std::string template_warning() {
    // Just the first sentence goes through kvx::tr; the second is appended as it stands, so the
    // box can mix two languages and the plug-in has to build its text the same way.
    return kvx::tr("Saving is forbidden while local IED name is TEMPLATE.") +
           "\n\nPlease rename the local IED before saving or exporting the file.";
}

// Gives each test a scratch directory, a fresh host and a plug-in that reads the built package.
// The host is declared before the protocol because the protocol is constructed with it.
class Iec61850ProtocolTest : public ::testing::Test {
protected:
    // The test's name is part of the path, so tests running side by side in separate processes do
    // not share files. The directory is removed first because a run that was aborted never reached
    // TearDown.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kvx_iec61850_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        protocol.package_path = PACKAGE;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The template CID with its TEMPLATE IED renamed, as a user would before saving.
    void load_named(const std::string& name = "F21A") {
        // Loading adds the MMSDIRECT dataset if the file lacks it, so the document differs from
        // the template in more than its name.
        protocol.load_from_file(TEMPLATE_CID);
        protocol.data->rename_local_ied(name);
    }

    fs::path dir;
    FakeHost host;
    IEC61850Protocol protocol{host};
};

// Searches the datasets of one logical node, so a dataset of the same name under another node does
// not count.
bool has_mmsdirect(const kvx::scl::Iec61850Config& document) {
    const auto ln = document.nameplate.find_ln_by_name(kvx::scl::MMSDIRECT_LN);
    for (const auto& ds : document.children(ln, "DataSet"))
        if (std::string(ds.attribute("name").value()) == kvx::scl::MMSDIRECT_DATASET) return true;
    return false;
}

// Sets nothing but the version, which is enough for the compatibility check. Choosing between
// templates that share a version prefix also needs the communication unit, which the two-argument
// overload adds.
kvx::DeviceCheckResult device(const std::string& hex_version) {
    kvx::DeviceCheckResult result;
    result.set_hex_device_version(hex_version);
    return result;
}

}  // namespace

TEST_F(Iec61850ProtocolTest, OpensOurTemplateAndAddsTheMakersDataset) {
    EXPECT_FALSE(protocol.has_data());
    protocol.load_from_file(TEMPLATE_CID);
    ASSERT_TRUE(protocol.has_data());
    EXPECT_EQ(protocol.data->get_ied_name(), "TEMPLATE");
    EXPECT_EQ(protocol.data->file_path, TEMPLATE_CID.string());
    // The revision stored in the file has three parts, while the folder 02030100 names four; that
    // is why matching compares the first three.
    EXPECT_EQ(protocol.data->nameplate.get_config_revision(), "2.3.1");
    // The file lacks the MMSDIRECT dataset; every load of the maker's device adds it.
    EXPECT_EQ(kvx::read_file_bytes(TEMPLATE_CID).find("MMSDIRECT"), std::string::npos);
    EXPECT_TRUE(has_mmsdirect(*protocol.data));
    // Opening a TEMPLATE IED is allowed and silent: only saving is refused.
    EXPECT_TRUE(host.lines.empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(Iec61850ProtocolTest, TemplateIedIsRefusedBySaveAndExports) {
    protocol.load_from_file(TEMPLATE_CID);
    const fs::path target = dir / "out.cid";
    // Kept as lambdas so that each action runs after the host has been reset and given its answer.
    const std::vector<std::pair<const char*, std::function<bool()>>> actions = {
        {"save", [&] { return protocol.save_to_file(target); }},
        {"cid without extref", [&] { return protocol.save_cid_without_extref(); }},
        {"iid", [&] { return protocol.save_iid(kvx::scl::IidMode::standard); }},
    };
    for (const auto& [name, action] : actions) {
        // Assigning to the member keeps the same object, so the plug-in's reference stays valid
        // while the earlier lines and messages are dropped.
        host = FakeHost{};
        // A valid target is ready, so an action that got as far as the dialog would write the
        // file. The empty dialog list then shows that the name is checked before the user is asked
        // for a path.
        host.file_answers = {target};
        EXPECT_FALSE(action()) << name;
        EXPECT_FALSE(fs::exists(target)) << name;
        EXPECT_TRUE(host.dialogs.empty()) << name;
        EXPECT_EQ(host.lines, (std::vector<FakeHost::Line>{{LogLevel::error, TEMPLATE_NAME_ERROR}})) << name;
        ASSERT_EQ(host.messages.size(), 1u) << name;
        EXPECT_EQ(host.messages[0].kind, kvx::MessageKind::warning);
        EXPECT_EQ(host.messages[0].title, kvx::tr("Save forbidden"));
        EXPECT_EQ(host.messages[0].text, template_warning());
        // Names the section and the field where the IED is renamed, so the user is taken to what
        // has to be changed.
        EXPECT_EQ(host.focus_requests, (std::vector<std::pair<std::string, std::string>>{{"access_points", "ied_name"}}))
            << name;
    }
}

// Without a document these calls return false and stay silent: no file, no log line, no dialog and
// no message.
TEST_F(Iec61850ProtocolTest, NothingToSaveWithoutData) {
    EXPECT_FALSE(protocol.save_to_file(dir / "out.cid"));
    EXPECT_FALSE(protocol.save_cid_without_extref());
    EXPECT_FALSE(protocol.save_iid(kvx::scl::IidMode::clean));
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(host.lines.empty() && host.dialogs.empty() && host.messages.empty());
}

TEST_F(Iec61850ProtocolTest, SaveRoundTripIsByteStable) {
    load_named();
    const fs::path first = dir / "first.cid", second = dir / "second.cid";
    ASSERT_TRUE(protocol.save_to_file(first));
    // Shares the host with the first plug-in, so the later check for no log lines covers both of
    // them.
    IEC61850Protocol reopened(host);
    reopened.load_from_file(first);
    EXPECT_EQ(reopened.data->get_ied_name(), "F21A");
    EXPECT_TRUE(has_mmsdirect(*reopened.data));
    // The first file already contains the MMSDIRECT dataset. Reopening it must not add a second
    // one, or the two files would differ.
    ASSERT_TRUE(reopened.save_to_file(second));
    const std::string bytes = kvx::read_file_bytes(first);
    EXPECT_EQ(kvx::read_file_bytes(second), bytes);
    // The file is written as it is made; the bytes are those of the save form.
    EXPECT_EQ(reopened.data->prepare_to_save(), bytes);
    // With a start position of 0, rfind can match nowhere but at the beginning, so this tests that
    // the file starts with the XML declaration.
    EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
    EXPECT_NE(bytes.find("MMSDIRECT"), std::string::npos);
    EXPECT_TRUE(host.lines.empty());
    // A save replaces the file as a whole.
    kvx::write_file_atomic(second, "junk that is longer than nothing");
    ASSERT_TRUE(reopened.save_to_file(second));
    EXPECT_EQ(kvx::read_file_bytes(second), bytes);
}

TEST_F(Iec61850ProtocolTest, FailedLoadKeepsTheOpenDocument) {
    load_named();
    // Pointer, name and save form are checked together: the pointer shows that the document was
    // not replaced, the save form that it was not changed in place.
    const auto* before = protocol.data.get();
    const std::string saved_before = protocol.data->prepare_to_save();
    // The inputs fail at different points: text that is not XML, a valid document cut in half, no
    // bytes at all and a file that cannot be read. In each case the new document has to be
    // complete before it takes the place of the old one.
    const std::vector<std::pair<const char*, std::function<void()>>> bad_loads = {
        {"not xml", [&] { protocol.load_from_bytes("this is not an SCL file"); }},
        {"truncated", [&] { protocol.load_from_bytes(saved_before.substr(0, saved_before.size() / 2)); }},
        {"empty", [&] { protocol.load_from_bytes(""); }},
        {"missing file", [&] { protocol.load_from_file(dir / "missing.cid"); }},
    };
    for (const auto& [name, load] : bad_loads) {
        // The inputs run one after another on the same plug-in, so damage left by one would also
        // show in those that follow.
        EXPECT_THROW(load(), std::runtime_error) << name;
        EXPECT_EQ(protocol.data.get(), before) << name;
        EXPECT_EQ(protocol.data->get_ied_name(), "F21A") << name;
        EXPECT_EQ(protocol.data->prepare_to_save(), saved_before) << name;
    }
}

TEST_F(Iec61850ProtocolTest, CreatesFromTheTemplatePackage) {
    const auto templates = protocol.get_templates();
    ASSERT_EQ(templates.size(), 2u);
    // The order is part of the result, since the descriptions below and the choice by revision
    // depend on it.
    EXPECT_EQ(templates[0]["deviceVersion"], "02030100");
    EXPECT_EQ(templates[1]["deviceVersion"], "02030101");
    EXPECT_EQ(IEC61850Protocol::get_template_description(templates[0]), "CU ≤ 1.0.0.18");
    EXPECT_EQ(IEC61850Protocol::get_template_description(templates[1]), "CU ≥ 1.0.0.19");
    // An item without fields gives an empty description instead of throwing, so a list can show
    // it.
    EXPECT_EQ(IEC61850Protocol::get_template_description(kvx::TemplateItem::object()), "");

    for (const auto& item : templates) {
        const std::string version = item["deviceVersion"];
        protocol.load_from_template(item);
        ASSERT_TRUE(protocol.has_data()) << version;
        // A document made from a template belongs to no file yet, so there is no path that a later
        // save could silently overwrite.
        EXPECT_TRUE(protocol.data->file_path.empty()) << version;
        EXPECT_TRUE(has_mmsdirect(*protocol.data)) << version;
        // The same document as the template's source file opened directly.
        IEC61850Protocol direct(host);
        // Opened by a separate plug-in so that both documents exist at once; their equal save
        // forms show that the package holds the same INIT.CID as the source folder.
        direct.load_from_file(TEMPLATE_SOURCES / version / "INIT.CID");
        EXPECT_EQ(protocol.data->prepare_to_save(), direct.data->prepare_to_save()) << version;
    }
}

TEST_F(Iec61850ProtocolTest, MissingPackageFailsTemplateOperations) {
    // The path is set after construction and still takes effect, because the package is opened
    // when templates are asked for.
    protocol.package_path = dir / "none.pkg";
    EXPECT_THROW(protocol.get_templates(), std::runtime_error);
    EXPECT_FALSE(protocol.has_data());
}

TEST_F(Iec61850ProtocolTest, FindsTheTemplateOfAConfigurationRevision) {
    // 2.3.1 corresponds to the hex digits 020301. Both templates begin with them, and without a
    // device to decide by communication unit the result is 02030100, the first one.
    EXPECT_EQ(protocol.find_template_by_config_revision("2.3.1")->value("deviceVersion", ""), "02030100");
    EXPECT_EQ(protocol.find_template_by_config_revision("2.3.1.77")->value("deviceVersion", ""), "02030100");
    EXPECT_FALSE(protocol.find_template_by_config_revision("2.3.2").has_value());
}

TEST_F(Iec61850ProtocolTest, CompatibilityComparesThreeVersionParts) {
    EXPECT_FALSE(protocol.is_compatible_with_device(device("02030100")));  // no data
    load_named();
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0203010F", true},   // 2.3.1.15
        {"02030100", true},   // 2.3.1.0
        {"02030200", false},  // 2.3.2.0
        {"03030100", false},
        {"", false},
    };
    for (const auto& [hex, compatible] : cases)
        EXPECT_EQ(protocol.is_compatible_with_device(device(hex)), compatible) << hex;
    EXPECT_EQ(protocol.get_device_compatibility_error(device("02030200")),
              "Конфігурація у програмі для приладу: 2.3.1.0\n"
              "Підключений прилад має версію:         2.3.2.0\n"
              "Конфігурація IEC 61850 несумісна з цим приладом.\n"
              "ЗАПИС НЕМОЖЛИВИЙ !!!");
    // With no document the revision is shown as "-" and still gets its ".0", while an unknown
    // device version is a bare "-".
    IEC61850Protocol empty(host);
    EXPECT_EQ(empty.get_device_compatibility_error(kvx::DeviceCheckResult{}),
              "Конфігурація у програмі для приладу: -.0\n"
              "Підключений прилад має версію:         -\n"
              "Конфігурація IEC 61850 несумісна з цим приладом.\n"
              "ЗАПИС НЕМОЖЛИВИЙ !!!");
}

TEST_F(Iec61850ProtocolTest, ExportsAskForTheTargetAndWriteTheirForm) {
    load_named();
    // One export with what it must produce. The expected bytes are a function because they are
    // taken from the document after the action has run; saved is the start of the log line, to
    // which the target path is added.
    struct Case {
        const char* name;
        std::function<bool()> action;
        std::function<std::string()> expected;
        kvx::FileDialogRequest request;
        std::string cancelled, saved;
    };
    const std::vector<Case> cases = {
        {"cid without extref", [&] { return protocol.save_cid_without_extref(); },
         [&] { return protocol.data->prepare_to_save_without_extref(); },
         {"Save CID without ExtRef", ".cid", {{"CID files", "*.cid"}, {"All files", "*.*"}}, "F21A_wo_extref.cid"},
         "IEC61850: збереження CID без ExtRef скасовано", "IEC61850: CID без ExtRef збережено: "},
        {"iid standard", [&] { return protocol.save_iid(kvx::scl::IidMode::standard); },
         [&] { return protocol.data->prepare_iid(kvx::scl::IidMode::standard); },
         {"Export IID", ".iid", {{"IID files", "*.iid"}, {"All files", "*.*"}}, "F21A_standard.iid"},
         "IEC61850: експорт IID скасовано", "IEC61850: IID збережено: "},
        {"iid clean", [&] { return protocol.save_iid(kvx::scl::IidMode::clean); },
         [&] { return protocol.data->prepare_iid(kvx::scl::IidMode::clean); },
         {"Export IID", ".iid", {{"IID files", "*.iid"}, {"All files", "*.*"}}, "F21A_clean.iid"},
         "IEC61850: експорт IID скасовано", "IEC61850: IID збережено: "},
    };
    for (const auto& c : cases) {
        const fs::path target = dir / (std::string(c.name) + ".out");
        host = FakeHost{};
        // The answers are used in order: the first call gets no path and counts as cancelled, the
        // second gets the target.
        host.file_answers = {std::nullopt, target};
        EXPECT_FALSE(c.action()) << c.name;  // cancelled
        EXPECT_FALSE(fs::exists(target)) << c.name;
        EXPECT_TRUE(c.action()) << c.name;
        ASSERT_EQ(host.dialogs.size(), 2u) << c.name;
        // The second request is inspected, which also shows that a cancelled attempt does not
        // alter what is asked next time. Its suggested name is built from the IED name, F21A, and
        // a suffix for the form.
        const auto& asked = host.dialogs[1];
        EXPECT_EQ(asked.title, c.request.title);
        EXPECT_EQ(asked.default_extension, c.request.default_extension);
        EXPECT_EQ(asked.filetypes, c.request.filetypes);
        EXPECT_EQ(asked.initial_name, c.request.initial_name);
        EXPECT_EQ(kvx::read_file_bytes(target), c.expected()) << c.name;
        // One line for each attempt, in order: cancelling is logged as information and not as an
        // error.
        EXPECT_EQ(host.lines, (std::vector<FakeHost::Line>{{LogLevel::info, c.cancelled},
                                                           {LogLevel::success, c.saved + target.string()}}))
            << c.name;
    }
}

TEST_F(Iec61850ProtocolTest, SavesTheIcdOfTheConfigurationsTemplate) {
    // The document's revision 2.3.1 leads to template 02030100, so the ICD comes from the package
    // and no device is needed.
    load_named();
    const fs::path target = dir / "saved.icd";
    host.file_answers = {std::nullopt, target};
    EXPECT_TRUE(protocol.save_icd_from_template_or_device());  // cancelled still counts as done
    EXPECT_TRUE(protocol.save_icd_from_template_or_device());
    ASSERT_EQ(host.dialogs.size(), 2u);
    EXPECT_EQ(host.dialogs[0].title, "Save ICD");
    EXPECT_EQ(host.dialogs[0].default_extension, ".icd");
    // The suggested name is that of the file in the template, not one derived from the renamed IED
    // as in the other exports.
    EXPECT_EQ(host.dialogs[0].initial_name, "VELT_F21.ICD");
    EXPECT_EQ(host.dialogs[0].filetypes, (kvx::FileFilters{{"ICD files", "*.icd"}, {"All files", "*.*"}}));
    EXPECT_EQ(kvx::read_file_bytes(target), kvx::read_file_bytes(TEMPLATE_SOURCES / "02030100/VELT_F21.ICD"));
    EXPECT_EQ(host.lines, (std::vector<FakeHost::Line>{{LogLevel::info, "IEC61850: збереження ICD скасовано"},
                                                       {LogLevel::success, "IEC61850: ICD збережено: " +
                                                                                target.string()}}));
}

TEST_F(Iec61850ProtocolTest, NoIcdWithoutTemplateOrDevice) {
    const std::string not_found = "IEC61850: ICD файл не знайдено у шаблонах або на приладі";
    EXPECT_FALSE(protocol.save_icd_from_template_or_device());  // no data
    // A revision no template has, in a configuration that came from a file.
    std::string cid = kvx::read_file_bytes(TEMPLATE_CID);
    // 16 is the length of the searched element: 5 characters for the opening tag, 5 for 2.3.1 and
    // 6 for the closing tag. If the template no longer contained it, find would return npos and
    // replace would throw, so the test cannot pass on an unchanged file.
    cid.replace(cid.find("<Val>2.3.1</Val>"), 16, "<Val>9.9.9</Val>");
    protocol.load_from_bytes(cid);
    EXPECT_FALSE(protocol.save_icd_from_template_or_device());
    // The search for an ICD comes before the dialog, so the user is not asked for a path when
    // there is nothing to save.
    EXPECT_TRUE(host.dialogs.empty());
    // One warning from the call without a document and one from the unknown revision; both cases
    // give the same text.
    EXPECT_EQ(host.texts(LogLevel::warning), (std::vector<std::string>{not_found, not_found}));
}

namespace {

// Adds the communication unit, which decides between templates with the same version prefix.
kvx::DeviceCheckResult device(const std::string& hex_version, const std::string& hex_comm_unit) {
    kvx::DeviceCheckResult result = device(hex_version);
    result.set_hex_comm_unit(hex_comm_unit);
    return result;
}

}  // namespace

TEST_F(Iec61850ProtocolTest, PicksTheTemplateOfTheDeviceByVersionAndCommUnit) {
    // Both templates share the prefix 020301: one for units up to 1.0.0.18, one from 1.0.0.19.
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases = {
        {"02030105", "01000013", "02030101"},  // unit 1.0.0.19
        {"02030105", "01000012", "02030100"},  // unit 1.0.0.18
        {"0203010f", "02000000", "02030101"},  // lower-case device version
        {"02030105", "", "02030100"},          // no unit: the empty sequence is the smallest
        {"02030105", "XYZW", "02030100"},      // a unit that is not a number counts as 0
        {"02030200", "01000013", std::nullopt},
        {"02030", "01000013", std::nullopt},  // fewer than six digits
    };
    for (const auto& [hex, unit, expected] : cases) {
        const auto result = device(hex, unit);
        const auto found = protocol.find_template_by_device_version(result);
        // Both outcomes are turned into an optional string, so a missing template and a wrong one
        // are caught by the same comparison.
        EXPECT_EQ(found ? std::optional<std::string>((*found)["deviceVersion"]) : std::nullopt, expected)
            << hex << " " << unit;
        // Whether a restore is offered and which files it writes must follow from the same choice
        // of template: three files when one is found, none otherwise.
        EXPECT_EQ(protocol.can_restore_default_configuration(result), expected.has_value()) << hex;
        EXPECT_EQ(protocol.get_factory_restore_files(result).size(), expected ? 3u : 0u) << hex;
    }
}

TEST_F(Iec61850ProtocolTest, MissingTemplateFilesAreComparedInUpperCase) {
    const auto result = device("02030100", "01000001");
    EXPECT_EQ(protocol.get_required_template_file_names(result),
              (std::set<std::string>{"02030100.DAT", "INIT.CID", "VELT_F21.ICD"}));
    // The device may list its names in lower case: "init.cid" satisfies INIT.CID, and "other.txt"
    // is ignored because the template does not need it.
    EXPECT_EQ(protocol.get_missing_template_files(result, {"init.cid", "other.txt"}),
              (std::set<std::string>{"02030100.DAT", "VELT_F21.ICD"}));
    // No template matches the short version 0203, so no files are required and none are missing,
    // even though the device lists nothing. An empty result therefore does not prove that a
    // template exists.
    EXPECT_TRUE(protocol.get_missing_template_files(device("0203"), {}).empty());
    kvx::DeviceFtpClient never_contacted("127.0.0.1");
    // Both restores must look for the template before they use the client, since nothing is
    // expected to answer at its address. A connection attempt would end in a different message,
    // which the comparison below would catch.
    const std::vector<std::function<void()>> restores = {
        [&] { protocol.restore_default_configuration(never_contacted, device("0203")); },
        [&] { protocol.restore_missing_icd_only(never_contacted, device("0203")); },
    };
    for (const auto& restore : restores) {
        try {
            restore();
            ADD_FAILURE() << "restore without template did not fail";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), kvx::tr("Template for device version is not found"));
        }
    }
    // The factory restore treats a missing template as nothing to do and returns an empty list,
    // where the other two throw.
    EXPECT_TRUE(protocol.restore_factory_configuration(never_contacted, device("0203")).empty());
}
