// External IEDs read from other tools' files: what a subscriber needs is taken
// from where the publisher's file really holds it.
#include <gtest/gtest.h>

#include "kvx/scl/external_file_importer.hpp"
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

}  // namespace
}  // namespace kvx::scl
