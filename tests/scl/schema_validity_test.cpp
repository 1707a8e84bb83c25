// A file that validates against the IEC 61850-6 schema before a save still
// validates after every save form: real files from other tools go to devices
// and back into system configurators.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>

#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/schema_validator.hpp"
#include "kvx/testing/shared_files.hpp"

namespace kvx::scl {
namespace {

namespace fs = std::filesystem;

/// Errors `errors` passes over.
enum Allowed {
    /// None: the files made for other tools are held to every rule.
    NOTHING = 0,
    /// The device's fixed Address layouts keep every P of the layout, also
    /// those without a value, which the schema wants non-empty: in the
    /// device's own file that is the one rule left out.
    EMPTY_LAYOUT_P = 1,
    /// Attributes of the root of an input (an edition's "release"): every
    /// save writes the canonical root start tag in its place.
    ROOT_ATTRIBUTES = 2,
};

/// The validation errors of `bytes` ("line: message" each), empty when
/// valid, but for those `allowed`.
std::string errors(const SclSchema& schema, const std::string& bytes, int allowed = NOTHING) {
    const SchemaValidation result = schema.validate_bytes(bytes, "saved.xml");
    if (result.verdict == SchemaVerdict::failed) return result.failure;
    std::string out;
    for (const SchemaError& e : result.errors) {
        const bool root_attribute = (allowed & ROOT_ATTRIBUTES) &&
                                    e.message.starts_with("Element '{http://www.iec.ch/61850/2003/SCL}SCL', attribute '");
        const bool empty_layout_p = (allowed & EMPTY_LAYOUT_P) && e.message.starts_with("Element '{http://www.iec.ch/61850/2003/SCL}P'") &&
                                    (e.message.find("The value ''") != std::string::npos ||
                                     e.message.find("The value has a length of '0'") != std::string::npos ||
                                     e.message.find("'' is not a valid value") != std::string::npos);
        if (!empty_layout_p && !root_attribute && out.size() < 2000) out += std::to_string(e.line) + ": " + e.message;
    }
    return out;
}

TEST(SclSchemaValidity, ValidSamplesStayValidInEverySaveForm) {
    KVX_REQUIRE_SHARED("schemas/XSDEd2/SCL.xsd", "scl-samples");
    const SclSchema schema(testing::shared_path("schemas/XSDEd2/SCL.xsd"));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(testing::shared_path("scl-samples")))
        if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    int exchange_checked = 0, full_checked = 0;
    for (const fs::path& file : files) {
        const std::string bytes = read_file_bytes(file);
        // Only files valid before. The forms for other tools are held to
        // that also where the input's root alone breaks a rule: every save
        // writes the canonical root start tag.
        if (!errors(schema, bytes, ROOT_ATTRIBUTES).empty()) continue;
        SCOPED_TRACE(file.filename().string());
        auto live = Iec61850Config::from_bytes(bytes);
        if (live->get_local_ied()) {  // the forms of one IED need one
            ++exchange_checked;
            EXPECT_EQ(errors(schema, live->prepare_to_save_without_extref()), "") << "without ExtRef";
            EXPECT_EQ(errors(schema, live->prepare_iid(IidMode::standard)), "") << "IID";
            EXPECT_EQ(errors(schema, live->prepare_iid(IidMode::clean)), "") << "IID clean";
        }
        if (!errors(schema, bytes).empty()) continue;
        ++full_checked;
        EXPECT_EQ(errors(schema, live->prepare_to_save(), EMPTY_LAYOUT_P), "") << "full";
        EXPECT_EQ(errors(schema, live->prepare_to_save(), EMPTY_LAYOUT_P), "") << "full, saved again";
    }
    EXPECT_GE(exchange_checked, 6);
    EXPECT_GE(full_checked, 2);
}

TEST(SclSchemaValidity, NewBlocksAddressesAndStrippedFormsStayValid) {
    KVX_REQUIRE_SHARED("schemas/XSDEd2/SCL.xsd");
    const SclSchema schema(testing::shared_path("schemas/XSDEd2/SCL.xsd"));
    auto doc = Iec61850Config::from_file(fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030100/INIT.CID");
    doc->rename_local_ied("DEV1A2B");
    pugi::xml_node root = doc->root();
    // An access point without Address but with a Private, and a SubNetwork
    // that holds a stranger's access point besides its bit rate.
    pugi::xml_node subnet = doc->find_first(root, "SubNetwork");
    pugi::xml_node ap = doc->child(subnet, "ConnectedAP");
    doc->edits.detach(doc->child(ap, "Address"));
    pugi::xml_node priv = doc->insert_child_before(ap, "Private", ap.first_child());
    priv.append_attribute("type") = "note";
    pugi::xml_node other = doc->append_child(doc->child(root, "Communication"), "SubNetwork");
    other.append_attribute("name") = "Other";
    doc->append_child(other, "BitRate").text().set("100");
    pugi::xml_node stranger = doc->append_child(other, "ConnectedAP");
    stranger.append_attribute("iedName") = "STRANGER";
    stranger.append_attribute("apName") = "S1";

    doc->access_points.set_local_access_point_ip("10.0.0.5");
    EXPECT_TRUE(doc->is(ap.first_child(), "Private"));
    EXPECT_TRUE(doc->is(ap.first_child().next_sibling(), "Address"));
    pugi::xml_node ln0 = doc->find_first(doc->get_local_ied(), "LN0");
    auto rc = doc->report.create_report_control(ln0, "rcbNew");
    auto gc = doc->goose.create_goose_control(ln0, "gcbNew");
    ASSERT_TRUE(rc && gc);
    EXPECT_FALSE(rc->element.attribute("datSet"));
    EXPECT_FALSE(gc->element.attribute("datSet"));

    const std::string iid = doc->prepare_iid();
    EXPECT_EQ(iid.find("name=\"Other\""), std::string::npos);
    EXPECT_EQ(errors(schema, iid), "");
    EXPECT_EQ(errors(schema, doc->prepare_to_save_without_extref()), "");
    // A dataset chosen later takes its place among the attributes.
    const std::string ds = doc->find_first(ln0, "DataSet").attribute("name").value();
    doc->report.set_report_control_attr(*rc, "datSet", ds);
    doc->goose.set_goose_control_attr(*gc, "datSet", ds);
    EXPECT_STREQ(rc->element.first_attribute().next_attribute().name(), "datSet");
    EXPECT_STREQ(gc->element.first_attribute().next_attribute().next_attribute().name(), "datSet");
    doc->edits.detach(other);  // the full form keeps every access point: no IED of that name here
    EXPECT_EQ(errors(schema, doc->prepare_to_save(), EMPTY_LAYOUT_P), "");
}

}  // namespace
}  // namespace kvx::scl
