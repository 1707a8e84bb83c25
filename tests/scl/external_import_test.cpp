// External IEDs read from other tools' files: what a subscriber needs is taken
// from where the publisher's file really holds it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "kvx/scl/external_file_importer.hpp"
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

TEST(ExternalImport, GseOfAnyAccessPointAndMembersOfTheirOwnLdevice) {
    auto source = test::load(PUBLISHER);
    const auto record = ExternalFileImporter::build_runtime_external_ied(*source);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ip, "10.0.0.9");
    ASSERT_EQ(record->children.size(), 1u);
    ASSERT_EQ(record->children[0].gse_controls.size(), 1u);
    const RuntimeGooseControl& gcb = record->children[0].gse_controls[0];
    EXPECT_EQ(gcb.MinTime, "8");
    EXPECT_EQ(gcb.MaxTime, "1000");
    ASSERT_FALSE(gcb.dstAddress.empty());
    EXPECT_EQ(gcb.dstAddress[0], (std::pair<std::string, std::string>{"MAC-Address", "01-0C-CD-01-00-42"}));
    ASSERT_EQ(gcb.children.size(), 1u);
    EXPECT_EQ(gcb.children[0].do_cdc, "DPC");
    EXPECT_EQ(gcb.children[0].bType, "Dbpos");
}

// Four IEDs, two of which (IED1_XCBR, IED2_PTOC) publish gcbEvents of GenericIO.
const char* SUBSTATION = "scl-samples/robidev__iec61850_open_server__scd__open_substation.scd";
// IED1 and IED2 of one maker publish; IED1's second control names no dataset.
const char* THREE_IEDS = "scl-samples/openscd__open-scd__packages__plugins__test__testfiles__valid2007B4withSubstationXY.scd";

TEST(ExternalImport, ListsTheIedsThatPublishGoose) {
    KVX_REQUIRE_SHARED(SUBSTATION, THREE_IEDS);
    struct Case {
        const char* file;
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

TEST(ExternalImport, TakesTheIedItIsAskedFor) {
    KVX_REQUIRE_SHARED(SUBSTATION);
    auto source = Iec61850Config::from_file(testing::shared_path(SUBSTATION));
    const auto first = ExternalFileImporter::build_runtime_external_ied(*source);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "IED1_XCBR");
    const auto second = ExternalFileImporter::build_runtime_external_ied(*source, "IED2_PTOC");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "IED2_PTOC");
    EXPECT_EQ(second->apName, "accessPoint2");
    EXPECT_EQ(second->ip, "10.0.0.3");
    ASSERT_EQ(second->children.size(), 1u);
    ASSERT_EQ(second->children[0].gse_controls.size(), 1u);
    EXPECT_EQ(second->children[0].gse_controls[0].children.size(), 2u);
    EXPECT_FALSE(ExternalFileImporter::build_runtime_external_ied(*source, "IED3_SMV"));  // publishes no GOOSE
    EXPECT_FALSE(ExternalFileImporter::build_runtime_external_ied(*source, "NOPE"));

    auto local = test::load(PUBLISHER);
    const ExternalImportResult missing = local->import_external_ied_from_file(testing::shared_path(SUBSTATION), "NOPE");
    EXPECT_EQ(missing.status, ExternalImportStatus::no_such_ied);
    EXPECT_NE(missing.message("x.scd").find("no IED 'NOPE' in x.scd"), std::string::npos);
    const ExternalImportResult silent =
        local->import_external_ied_from_file(testing::shared_path(SUBSTATION), "IED3_SMV");
    EXPECT_EQ(silent.status, ExternalImportStatus::no_ied);
    const ExternalImportResult imported =
        local->import_external_ied_from_file(testing::shared_path(SUBSTATION), "IED2_PTOC");
    ASSERT_TRUE(imported.imported()) << imported.message("substation");
    EXPECT_EQ(imported.ied_name, "IED2_PTOC");
    EXPECT_TRUE(local->root().find_child_by_attribute("IED", "name", "IED2_PTOC"));
    EXPECT_FALSE(local->root().find_child_by_attribute("IED", "name", "IED1_XCBR"));
}

}  // namespace
}  // namespace kvx::scl
