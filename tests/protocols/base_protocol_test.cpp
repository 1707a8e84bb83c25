/*
 * Fixes what BaseProtocol gives a plug-in that overrides nothing optional, and what the IEC 104
 * and IEC 61850 plug-ins declare about themselves. A plug-in describes itself through the
 * ProtocolInfo that info() returns, and the base class derives file filters, extensions, export
 * support and error texts from it. PlainProtocol fills in just enough of that description to show
 * the defaults, and a class derived from it varies the extension lists. The plug-ins are built on
 * a FakeHost, which records what they log.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kvx/device/device_check_result.hpp"
#include "kvx/device/device_ftp_client.hpp"
#include "kvx/protocols/iec104_protocol.hpp"
#include "kvx/protocols/iec61850_protocol.hpp"
#include "kvx/testing/fake_host.hpp"

namespace {

// A plug-in that keeps every default of the interface.
class PlainProtocol : public kvx::BaseProtocol {
public:
    using BaseProtocol::BaseProtocol;
    // The lambda runs once, on the first call, and the static keeps its result, so info() can hand
    // out a reference that outlives the plug-in. Fields not set here keep the ProtocolInfo
    // defaults, which DefaultOperations relies on: its "Config files" filter name comes from
    // there.
    static const kvx::ProtocolInfo& class_info() {
        static const kvx::ProtocolInfo info = [] {
            kvx::ProtocolInfo i;
            i.protocol_id = "plain";
            i.title = "Plain";
            i.file_extensions = {".pl"};
            return i;
        }();
        return info;
    }
    const kvx::ProtocolInfo& info() const override { return class_info(); }
    bool has_data() const override { return false; }
    void load_from_bytes(std::string_view) override {}
    void load_from_file(const std::filesystem::path&) override {}
    bool save_to_file(const std::filesystem::path&) override { return false; }
};

// The default device operations never reach the device: a client for an
// address that is never contacted will do.
const kvx::DeviceCheckResult check_result;
kvx::DeviceFtpClient ftp_client("127.0.0.1");

// Turns a refusal into a string that can be compared in one line. An action that does not throw
// gives "(no error)", which matches none of the expected texts, and an exception that is not a
// std::runtime_error passes through and fails the test.
std::string error_text(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

// Plug-ins set just the fields that differ, so changing a default here changes each plug-in that
// leaves the field alone. The two optional lists start unset, which makes opening and saving use
// file_extensions.
TEST(BaseProtocol, AttributeDefaults) {
    const kvx::ProtocolInfo info{};
    EXPECT_EQ(info.default_extension, "");
    EXPECT_EQ(info.file_dialog_name, "Config files");
    EXPECT_FALSE(info.supports_templates);
    EXPECT_FALSE(info.supports_export);
    EXPECT_TRUE(info.export_formats.empty());
    EXPECT_FALSE(info.supports_device_io);
    EXPECT_EQ(info.default_section, "general");
    EXPECT_FALSE(info.file_extensions_to_open.has_value());
    EXPECT_FALSE(info.file_extensions_to_save.has_value());
}

TEST(BaseProtocol, DefaultOperations) {
    kvx::testing::FakeHost host;
    PlainProtocol p(host);
    EXPECT_EQ(p.get_open_filetypes(), (kvx::FileFilters{{"Config files", "*.pl"}}));
    EXPECT_EQ(p.get_save_filetypes(), (kvx::FileFilters{{"Config files", "*.pl"}}));
    // The default check accepts even a result with nothing filled in, so a plug-in that depends on
    // the device version has to override it, as the IEC 61850 one does.
    EXPECT_TRUE(p.is_compatible_with_device(check_result));
    EXPECT_EQ(p.get_device_compatibility_error(check_result), std::nullopt);
    EXPECT_TRUE(p.can_restore_default_configuration(check_result));
    EXPECT_TRUE(p.get_factory_restore_files(check_result).empty());
    // With nothing to restore, the factory restore returns an empty list, whereas
    // restore_default_configuration below throws; callers have to handle both.
    EXPECT_TRUE(p.restore_factory_configuration(ftp_client, check_result).empty());
    EXPECT_EQ(p.get_upload_options_state(), (kvx::UploadOptionsState{}));
    EXPECT_EQ(p.get_upload_options_state().upload, kvx::OptionState::normal);
    EXPECT_FALSE(p.supports_export_format("xlsx"));
    // The messages begin with the title "Plain", not with the id "plain", because they are meant
    // for the user.
    EXPECT_EQ(error_text([&] { p.export_file("a.xlsx", "xlsx"); }), "Plain не підтримує експорт");
    EXPECT_EQ(error_text([&] { p.get_templates(); }), "Plain не підтримує шаблони");
    EXPECT_EQ(error_text([&] { p.load_from_template(kvx::TemplateItem::object()); }),
              "Plain не підтримує створення з шаблону");
    EXPECT_EQ(error_text([&] { p.restore_default_configuration(ftp_client, check_result); }),
              "Plain does not support restore");
    EXPECT_EQ(error_text([&] { p.download_from_device(ftp_client, check_result); }),
              "Plain не підтримує завантаження з пристрою");
    EXPECT_EQ(error_text([&] { p.upload_to_device(ftp_client, check_result); }),
              "Plain не підтримує запис у пристрій");
    // The defaults answer through return values and exceptions and log nothing, so reporting a
    // refusal is left to the caller.
    EXPECT_TRUE(host.lines.empty());
}

TEST(BaseProtocol, ExportFileTypes) {
    kvx::testing::FakeHost host;
    kvx::IEC104Protocol p(host);
    // Follows the format's own filter in each list, and is the whole list when the format is
    // unknown.
    const kvx::FileFilter all{"All Files", "*.*"};
    struct Case {
        const char* format;
        kvx::FileFilters filters;
        const char* extension;
    } cases[] = {
        {"xlsx", {{"Excel files", "*.xlsx"}, all}, ".xlsx"},
        {"pdf", {{"PDF files", "*.pdf"}, all}, ".pdf"},
        {"html", {{"HTML files", "*.html"}, all}, ".html"},
        {"csv", {{"CSV files", "*.csv"}, all}, ".csv"},
        {"docx", {all}, ""},
        {"XLSX", {all}, ""},
    };
    // Formats are matched by exact case: "xlsx" gets its filter and ".xlsx", while "XLSX" is
    // treated like the unknown "docx" and gets the catch-all filter and an empty extension.
    for (const auto& c : cases) {
        EXPECT_EQ(p.get_export_filetypes(c.format), c.filters) << c.format;
        EXPECT_EQ(p.get_export_default_extension(c.format), c.extension) << c.format;
    }
    // Only the plug-in's own formats count, not every known one.
    EXPECT_TRUE(p.supports_export_format("xlsx"));
    EXPECT_FALSE(p.supports_export_format("pdf"));
    kvx::IEC61850Protocol scl(host);
    // This plug-in declares no export at all, so even a format that the other one supports is
    // refused.
    EXPECT_FALSE(scl.supports_export_format("xlsx"));
}

TEST(BaseProtocol, PluginAttributes) {
    kvx::testing::FakeHost host;
    kvx::IEC104Protocol iec104(host);
    kvx::IEC61850Protocol iec61850(host);

    EXPECT_EQ(iec104.protocol_id(), "iec104");
    EXPECT_EQ(iec104.title(), "IEC 104");
    EXPECT_EQ(iec104.get_open_extensions(), std::vector<std::string>{".104"});
    EXPECT_EQ(iec104.get_save_extensions(), std::vector<std::string>{".104"});
    EXPECT_EQ(iec104.get_open_filetypes(), (kvx::FileFilters{{"IEC104 files", "*.104"}}));
    EXPECT_EQ(iec104.info().default_extension, ".104");
    EXPECT_EQ(iec104.info().default_section, "general");
    EXPECT_TRUE(iec104.info().supports_templates && iec104.info().supports_device_io);
    // Compared as a vector, so the order of the sections counts as well as their keys and titles.
    const std::vector<kvx::ProtocolSection> menu104 = {{"general", "General"},
                                                       {"binary_input", "Binary Input"},
                                                       {"analog_input", "Analog Input"},
                                                       {"commands", "Commands"},
                                                       {"all_signals", "All signals"}};
    EXPECT_EQ(iec104.info().menu, menu104);

    EXPECT_EQ(iec61850.protocol_id(), "iec61850");
    EXPECT_EQ(iec61850.title(), "IEC 61850");
    // Several extensions become one filter whose patterns are joined by spaces, so the dialog
    // shows all three kinds of file at once.
    EXPECT_EQ(iec61850.get_open_filetypes(), (kvx::FileFilters{{"IEC61850 files", "*.cid *.icd *.iid"}}));
    // An ICD or IID that was opened is saved as CID.
    EXPECT_EQ(iec61850.get_save_filetypes(), (kvx::FileFilters{{"IEC61850 files", "*.cid"}}));
    EXPECT_EQ(iec61850.info().default_extension, ".cid");
    EXPECT_EQ(iec61850.info().default_section, "device_info");
    EXPECT_FALSE(iec61850.info().supports_export);
    EXPECT_TRUE(iec61850.info().supports_templates && iec61850.info().supports_device_io);
    // Only the keys and their order are compared here, so the section titles can change without
    // breaking the test.
    std::vector<std::string> keys;
    for (const auto& s : iec61850.info().menu) keys.push_back(s.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"device_info", "access_points", "datasets", "report_controls",
                                              "goose_controls", "external_references"}));
}

TEST(BaseProtocol, EmptyOpenOrSaveListFallsBackToClaimedExtensions) {
    class Custom : public PlainProtocol {
    public:
        using PlainProtocol::PlainProtocol;
        // Starts from the plain description and changes the lists alone. The static in this
        // override is separate from the one in class_info(), so PlainProtocol itself is not
        // affected.
        const kvx::ProtocolInfo& info() const override {
            static const kvx::ProtocolInfo info = [] {
                kvx::ProtocolInfo i = PlainProtocol::class_info();
                i.file_extensions = {".a", ".b"};
                // Set but empty, which differs from unset; the test requires both to lead back to
                // file_extensions, so opening offers .a and .b rather than nothing.
                i.file_extensions_to_open = std::vector<std::string>{};
                i.file_extensions_to_save = std::vector<std::string>{".b"};
                return i;
            }();
            return info;
        }
    };
    kvx::testing::FakeHost host;
    Custom c(host);
    EXPECT_EQ(c.get_open_extensions(), (std::vector<std::string>{".a", ".b"}));
    // A list with entries wins over file_extensions even when it is shorter, so .a can be opened
    // but is not offered for saving.
    EXPECT_EQ(c.get_save_extensions(), std::vector<std::string>{".b"});
    EXPECT_EQ(c.get_open_filetypes(), (kvx::FileFilters{{"Config files", "*.a *.b"}}));
}
