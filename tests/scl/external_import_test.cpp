// External IEDs read from other tools' files: what a subscriber needs is taken
// from where the publisher's file really holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/schema_validator.hpp"
#include "kvx/testing/shared_files.hpp"
#include "scl_test_util.hpp"

namespace kvx::scl {
namespace {

using test::scl;

// PUB publishes gcb1 of LD1 from its second access point; its dataset holds a
// member of LD2, whose XCBR1 only LD2 has.
const std::string PUBLISHER = scl(
    "<Header id=\"p\"/><Communication><SubNetwork name=\"MMS\">"
    "<ConnectedAP iedName=\"PUB\" apName=\"S1\"><Address><P type=\"IP\">10.0.0.9</P></Address></ConnectedAP>"
    "</SubNetwork><SubNetwork name=\"PB\"><ConnectedAP iedName=\"PUB\" apName=\"G1\">"
    "<GSE ldInst=\"LD1\" cbName=\"gcb1\"><Address><P type=\"MAC-Address\">01-0C-CD-01-00-42</P>"
    "<P type=\"APPID\">0042</P></Address><MinTime>8</MinTime><MaxTime>1000</MaxTime></GSE>"
    "</ConnectedAP></SubNetwork></Communication>"
    "<IED name=\"PUB\"><AccessPoint name=\"S1\"><Server><Authentication/>"
    "<LDevice inst=\"LD1\"><LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L0\">"
    "<DataSet name=\"ds\"><FCDA ldInst=\"LD2\" lnClass=\"XCBR\" lnInst=\"1\" doName=\"Pos\" daName=\"stVal\" fc=\"ST\"/></DataSet>"
    "<GSEControl name=\"gcb1\" datSet=\"ds\" appID=\"PUB/gcb1\" confRev=\"3\"/></LN0></LDevice>"
    "<LDevice inst=\"LD2\"><LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L0\"/>"
    "<LN lnClass=\"XCBR\" inst=\"1\" lnType=\"XCBR_T\"/></LDevice>"
    "</Server></AccessPoint><AccessPoint name=\"G1\"/></IED>"
    "<DataTypeTemplates><LNodeType id=\"L0\" lnClass=\"LLN0\"/><LNodeType id=\"XCBR_T\" lnClass=\"XCBR\">"
    "<DO name=\"Pos\" type=\"DPC_T\"/></LNodeType><DOType id=\"DPC_T\" cdc=\"DPC\">"
    "<DA name=\"stVal\" fc=\"ST\" bType=\"Dbpos\"/><DA name=\"q\" fc=\"ST\" bType=\"Quality\"/></DOType>"
    "</DataTypeTemplates>");

// Follows the two places where the publisher spreads its data. The IP address comes from the
// connected access point S1 while the GSE entry stands under G1, so a search limited to the
// server's own access point would miss the timing and the MAC address.
TEST(ExternalImport, GseOfAnyAccessPointAndMembersOfTheirOwnLdevice) {
    auto source = test::load(PUBLISHER);
    const auto record = ExternalFileImporter::build_runtime_external_ied(*source);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ip, "10.0.0.9");
    // The IED has two logical devices, yet a single child is expected: LD1, which holds the
    // control block. LD2 merely supplies a data set member.
    ASSERT_EQ(record->children.size(), 1u);
    ASSERT_EQ(record->children[0].gse_controls.size(), 1u);
    const RuntimeGooseControl& gcb = record->children[0].gse_controls[0];
    EXPECT_EQ(gcb.MinTime, "8");
    EXPECT_EQ(gcb.MaxTime, "1000");
    ASSERT_FALSE(gcb.dstAddress.empty());
    // Address parts are kept as type and value pairs in the order of the file, so the MAC address
    // comes first.
    EXPECT_EQ(gcb.dstAddress[0], (std::pair<std::string, std::string>{"MAC-Address", "01-0C-CD-01-00-42"}));
    ASSERT_EQ(gcb.children.size(), 1u);
    // Both values need the member's own device: the FCDA names LD2, whose XCBR1 leads through
    // XCBR_T to DPC_T, with class DPC and stVal of type Dbpos. A lookup in LD1, where the control
    // stands, would find no such node.
    EXPECT_EQ(gcb.children[0].do_cdc, "DPC");
    EXPECT_EQ(gcb.children[0].bType, "Dbpos");
}

// PUB2 publishes, from LD1, a phase current below the sub-data-object phsA of
// MMXU1.A (a structure of structures), the direction of PTRC1.Str (an
// enumeration) and the position of XCBR1 of LD2.
const std::string STRUCTURED_PUBLISHER = scl(
    "<Header id=\"p\"/><Communication><SubNetwork name=\"MMS\"><ConnectedAP iedName=\"PUB2\" apName=\"S1\">"
    "<Address><P type=\"IP\">10.0.0.7</P></Address></ConnectedAP></SubNetwork></Communication>"
    "<IED name=\"PUB2\"><AccessPoint name=\"S1\"><Server><Authentication/>"
    "<LDevice inst=\"LD1\"><LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L0\">"
    "<DataSet name=\"ds\">"
    "<FCDA ldInst=\"LD1\" lnClass=\"MMXU\" lnInst=\"1\" doName=\"A.phsA\" daName=\"cVal.mag.f\" fc=\"MX\"/>"
    "<FCDA ldInst=\"LD1\" lnClass=\"PTRC\" lnInst=\"1\" doName=\"Str\" daName=\"dirGeneral\" fc=\"ST\"/>"
    "<FCDA ldInst=\"LD2\" lnClass=\"XCBR\" lnInst=\"1\" doName=\"Pos\" daName=\"stVal\" fc=\"ST\"/>"
    "</DataSet><GSEControl name=\"gcb1\" datSet=\"ds\" appID=\"PUB2/gcb1\"/></LN0>"
    "<LN lnClass=\"MMXU\" inst=\"1\" lnType=\"MMXU_T\"/><LN lnClass=\"PTRC\" inst=\"1\" lnType=\"PTRC_T\"/>"
    "</LDevice><LDevice inst=\"LD2\"><LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L0\"/>"
    "<LN lnClass=\"XCBR\" inst=\"1\" lnType=\"XCBR_T\"/></LDevice></Server></AccessPoint></IED>"
    "<DataTypeTemplates><LNodeType id=\"L0\" lnClass=\"LLN0\"><DO name=\"Mod\" type=\"P_ENC\"/></LNodeType>"
    "<LNodeType id=\"MMXU_T\" lnClass=\"MMXU\"><DO name=\"A\" type=\"P_WYE\"/></LNodeType>"
    "<LNodeType id=\"PTRC_T\" lnClass=\"PTRC\"><DO name=\"Str\" type=\"P_ACD\"/></LNodeType>"
    "<LNodeType id=\"XCBR_T\" lnClass=\"XCBR\"><DO name=\"Pos\" type=\"P_DPC\"/></LNodeType>"
    "<DOType id=\"P_ENC\" cdc=\"ENC\"><DA name=\"stVal\" fc=\"ST\" bType=\"INT32\"/></DOType>"
    "<DOType id=\"P_WYE\" cdc=\"WYE\"><SDO name=\"phsA\" type=\"P_CMV\"/><SDO name=\"phsB\" type=\"P_CMV\"/></DOType>"
    "<DOType id=\"P_CMV\" cdc=\"CMV\"><DA name=\"cVal\" fc=\"MX\" bType=\"Struct\" type=\"P_Vector\"/>"
    "<DA name=\"q\" fc=\"MX\" bType=\"Quality\"/><DA name=\"t\" fc=\"MX\" bType=\"Timestamp\"/></DOType>"
    "<DOType id=\"P_ACD\" cdc=\"ACD\"><DA name=\"general\" fc=\"ST\" bType=\"BOOLEAN\"/>"
    "<DA name=\"dirGeneral\" fc=\"ST\" bType=\"Enum\" type=\"P_Dir\"/><DA name=\"q\" fc=\"ST\" bType=\"Quality\"/>"
    "<DA name=\"t\" fc=\"ST\" bType=\"Timestamp\"/></DOType>"
    "<DOType id=\"P_DPC\" cdc=\"DPC\"><DA name=\"stVal\" fc=\"ST\" bType=\"Dbpos\"/>"
    "<DA name=\"q\" fc=\"ST\" bType=\"Quality\"/><DA name=\"t\" fc=\"ST\" bType=\"Timestamp\"/></DOType>"
    "<DAType id=\"P_Vector\"><BDA name=\"mag\" bType=\"Struct\" type=\"P_Analogue\"/>"
    "<BDA name=\"ang\" bType=\"Struct\" type=\"P_Analogue\"/></DAType>"
    "<DAType id=\"P_Analogue\"><BDA name=\"f\" bType=\"FLOAT32\"/></DAType>"
    "<EnumType id=\"P_Dir\"><EnumVal ord=\"0\">unknown</EnumVal><EnumVal ord=\"1\">forward</EnumVal></EnumType>"
    "</DataTypeTemplates>");

// Goes the whole way from a publisher with nested types to a saved file: build the record, import
// it into a local configuration, save, validate against the schema and inspect the written types.
// Passing validation alone would not prove that the nesting was kept, hence the detailed checks at
// the end.
TEST(ExternalImport, StructuredMembersValidateAfterImport) {
    KVX_REQUIRE_SHARED("schemas/XSDEd2");
    const auto source = test::load(STRUCTURED_PUBLISHER);
    const auto record = ExternalFileImporter::build_runtime_external_ied(*source);
    ASSERT_TRUE(record);
    std::vector<std::string> copied;
    // The ids are sorted before comparing, as their order is not part of the expectation.
    // P_Analogue is reached through P_Vector, so nested types have to be followed; mag and ang
    // both use it, but it is listed once. The enumeration P_Dir is carried in the same list.
    for (const RuntimeAttributeType& t : record->attribute_types) copied.push_back(t.id);
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"P_Analogue", "P_Dir", "P_Vector"}));
    // There is one class for each part of the dotted object name: A gives WYE and phsA gives CMV.
    // The import needs both to rebuild the two levels.
    EXPECT_EQ(record->children[0].gse_controls[0].children[0].do_path_cdcs,
              (std::vector<std::string>{"WYE", "CMV"}));

    // The import target is a real template from the source tree, so the new types have to fit in
    // beside those already there.
    auto local = Iec61850Config::from_file(std::filesystem::path(KVX_SOURCE_DIR) /
                                           "templates/src/iec61850/02030100/INIT.CID");
    ASSERT_TRUE(local->runtime.import_external_ied_runtime(*record) == ExternalImportStatus::imported);
    // The saved text is what gets validated and parsed again below, so the checks see the file as
    // written and not the document in memory.
    const std::string saved = local->prepare_to_save();
    const SclSchema schema(schema_entry_file(testing::shared_path("schemas"), SclEdition::second));
    const SchemaValidation result = schema.validate_bytes(saved);
    std::string errors;
    // Validation errors are gathered with their line numbers so that a failing run shows what the
    // schema objected to.
    for (const SchemaError& e : result.errors) errors += std::to_string(e.line) + ": " + e.message + "\n";
    EXPECT_EQ(result.verdict, SchemaVerdict::valid) << errors << result.failure;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(saved.c_str()));
    const pugi::xml_node templates = doc.document_element().child("DataTypeTemplates");
    // Finds a type by element kind and id. pugi returns a null node when there is no match, and
    // further lookups on it are harmless, so a broken link in a chain shows up at the next
    // assertion.
    auto type = [&](const char* kind, const std::string& id) { return templates.find_child_by_attribute(kind, "id", id.c_str()); };
    // MMXU1.A is a WYE whose SDO phsA is a CMV with the vector structure.
    const pugi::xml_node mmxu = type("LNodeType", "RT_PUB2_LD1_MMXU1_LNT");
    ASSERT_TRUE(mmxu);
    // The dotted name must not be written as a single data object. It has to become the object A
    // with phsA as a sub-object in the type of A.
    EXPECT_FALSE(mmxu.find_child_by_attribute("DO", "name", "A.phsA"));
    // From here each type is found through the type attribute of the element before it, so the
    // test does not depend on the generated ids.
    const pugi::xml_node wye = type("DOType", mmxu.find_child_by_attribute("DO", "name", "A").attribute("type").value());
    ASSERT_TRUE(wye);
    EXPECT_STREQ(wye.attribute("cdc").value(), "WYE");
    const pugi::xml_node cmv = type("DOType", wye.find_child_by_attribute("SDO", "name", "phsA").attribute("type").value());
    ASSERT_TRUE(cmv);
    EXPECT_STREQ(cmv.attribute("cdc").value(), "CMV");
    const pugi::xml_node vector = type("DAType", cmv.find_child_by_attribute("DA", "name", "cVal").attribute("type").value());
    ASSERT_TRUE(vector);
    // The last step down: the vector's mag must refer to a structure type that was written as
    // well.
    EXPECT_TRUE(type("DAType", vector.find_child_by_attribute("BDA", "name", "mag").attribute("type").value()));
    // The direction keeps its enumeration, under its own id.
    EXPECT_TRUE(type("EnumType", "P_Dir"));
    // XCBR1 lives in LD2, imported with it.
    const pugi::xml_node ied = doc.document_element().find_child_by_attribute("IED", "name", "PUB2");
    // LD2 has no control block of its own, but the data set refers to its XCBR1. Without this
    // device in the import the member would point to nothing.
    const pugi::xml_node ld2 = ied.child("AccessPoint").child("Server").find_child_by_attribute("LDevice", "inst", "LD2");
    ASSERT_TRUE(ld2);
    EXPECT_TRUE(ld2.find_child_by_attribute("LN", "lnClass", "XCBR"));
}

// Four IEDs, two of which (IED1_XCBR, IED2_PTOC) publish gcbEvents of GenericIO.
const char* SUBSTATION = "scl-samples/robidev__iec61850_open_server__scd__open_substation.scd";
// IED1 and IED2 of one maker publish; IED1's second control names no dataset.
const char* THREE_IEDS = "scl-samples/openscd__open-scd__packages__plugins__test__testfiles__valid2007B4withSubstationXY.scd";

// Lists the publishers of two sample files. The whole vector is compared, so the order and the
// absence of other IEDs are checked too.
TEST(ExternalImport, ListsTheIedsThatPublishGoose) {
    KVX_REQUIRE_SHARED(SUBSTATION, THREE_IEDS);
    struct Case {
        const char* file;
        // The fields are name, manufacturer, type and number of GOOSE controls. A missing
        // manufacturer or type is expected as an empty string, and a control that names no data
        // set is not counted, which leaves IED1 of the second file with 1.
        std::vector<std::tuple<std::string, std::string, std::string, std::size_t>> expected;
    };
    const Case cases[] = {
        {SUBSTATION, {{"IED1_XCBR", "", "", 1}, {"IED2_PTOC", "", "", 1}}},
        {THREE_IEDS, {{"IED1", "DummyManufactorer", "DummyIED", 1}, {"IED2", "DummyManufactorer", "DummyIED", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::tuple<std::string, std::string, std::string, std::size_t>> listed;
        for (const PublishingIed& p : ExternalFileImporter::list_publishing_ieds_in_file(testing::shared_path(c.file)))
            listed.emplace_back(p.name, p.manufacturer, p.type, p.goose_controls);
        EXPECT_EQ(listed, c.expected);
    }
}

// Covers the choice of one IED from a file with several, first while building the record and then
// through the complete import.
TEST(ExternalImport, TakesTheIedItIsAskedFor) {
    KVX_REQUIRE_SHARED(SUBSTATION);
    auto source = Iec61850Config::from_file(testing::shared_path(SUBSTATION));
    // With no name given, the first IED that publishes is taken.
    const auto first = ExternalFileImporter::build_runtime_external_ied(*source);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "IED1_XCBR");
    const auto second = ExternalFileImporter::build_runtime_external_ied(*source, "IED2_PTOC");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "IED2_PTOC");
    // Access point and address must belong to the named IED and not to the first publisher in the
    // file.
    EXPECT_EQ(second->apName, "accessPoint2");
    EXPECT_EQ(second->ip, "10.0.0.3");
    ASSERT_EQ(second->children.size(), 1u);
    ASSERT_EQ(second->children[0].gse_controls.size(), 1u);
    EXPECT_EQ(second->children[0].gse_controls[0].children.size(), 2u);
    EXPECT_FALSE(ExternalFileImporter::build_runtime_external_ied(*source, "IED3_SMV"));  // publishes no GOOSE
    // An unknown name and an IED without GOOSE both give an empty record at this level. The import
    // below tells them apart by status.
    EXPECT_FALSE(ExternalFileImporter::build_runtime_external_ied(*source, "NOPE"));

    auto local = test::load(PUBLISHER);
    // The failure has its own status, and its message names both the requested IED and the file
    // name passed to message(), so the caller decides how the file is called.
    const ExternalImportResult missing = local->import_external_ied_from_file(testing::shared_path(SUBSTATION), "NOPE");
    EXPECT_EQ(missing.status, ExternalImportStatus::no_such_ied);
    EXPECT_NE(missing.message("x.scd").find("no IED 'NOPE' in x.scd"), std::string::npos);
    const ExternalImportResult silent =
        local->import_external_ied_from_file(testing::shared_path(SUBSTATION), "IED3_SMV");
    // This IED exists but publishes nothing, hence no_ied and not no_such_ied.
    EXPECT_EQ(silent.status, ExternalImportStatus::no_ied);
    // The same local configuration is used after two failed attempts, so those must not get in the
    // way of a later import that succeeds.
    const ExternalImportResult imported =
        local->import_external_ied_from_file(testing::shared_path(SUBSTATION), "IED2_PTOC");
    ASSERT_TRUE(imported.imported()) << imported.message("substation");
    EXPECT_EQ(imported.ied_name, "IED2_PTOC");
    EXPECT_TRUE(local->root().find_child_by_attribute("IED", "name", "IED2_PTOC"));
    // The other publisher of the same file must stay out: a named import brings in the requested
    // IED alone.
    EXPECT_FALSE(local->root().find_child_by_attribute("IED", "name", "IED1_XCBR"));
}

}  // namespace
}  // namespace kvx::scl
