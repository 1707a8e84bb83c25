/*
 * Checks how settings from an IID are copied into an already loaded configuration, and how the
 * counts and messages of SclImportReport come out. Each test loads a target, takes its source from
 * an export, a fixture, inline text or a file path, and hands it to an IidImportService bound to
 * that target, which is edited in place. Where nothing may change, the target is serialized before
 * and after the import and the two texts are compared.
 */
#include <gtest/gtest.h>

#include "kvx/scl/iid_import_service.hpp"
#include "scl2_test_util.hpp"

namespace kvx::scl {
namespace {

// Each call loads the file anew, so a test can edit its copy without affecting another test.
std::unique_ptr<Iec61850Config> relay_template() {
    auto config = Iec61850Config::from_file(test::template_path("02030100/INIT.CID"));
    config->rename_local_ied("F21A");
    return config;
}

// Prints the whole tree under the root, so comparing two results also catches a changed attribute
// or a moved element that no single lookup would notice.
std::string serialize(const Iec61850Config& c) {
    std::ostringstream out;
    c.root().print(out);
    return out.str();
}

TEST(IidImport, ExportedIidImportsEverythingIntoTheSameModel) {
    auto source = relay_template();
    // Make the source differ from the target: one more member and a subscription.
    pugi::xml_node ds = source->find_first(source->root(), "DataSet");
    pugi::xml_node extra = source->append_child(ds, "FCDA");
    // Only the first pair needs its type spelled out: the element type of the list is deduced from
    // it, and the braces after it convert to that type.
    for (auto [k, v] : {std::pair{"ldInst", "LD0"}, {"prefix", "GSBI"}, {"lnClass", "GGIO"}, {"lnInst", "1"},
                        {"doName", "Ind2"}, {"daName", "subVal"}, {"fc", "SV"}})
        extra.append_attribute(k) = v;
    auto tree = source->signal_tree.get_signal_tree();
    SignalItemIndex index(tree);
    ExternalNode ext;
    ext.kind = ExternalNodeKind::da;
    ext.iedName = "PUB";
    ext.ldInst = "LD0";
    ext.lnClass = "GGIO";
    ext.lnInst = "1";
    ext.doName = "Ind1";
    ext.daName = "stVal";
    ext.path = "PUB$LD0$GGIO1$Ind1$stVal";
    ASSERT_TRUE(source->extref.create_ext_ref(test::find_item(index, "GSBIGGIO1", "Ind3", "subVal"), &ext));
    // The export is parsed again from its bytes, so the import sees what a saved IID would carry
    // and not the live source tree.
    const auto iid = Iec61850Config::from_bytes(source->prepare_iid(IidMode::standard));

    // The target has the same model but lacks the added FCDA and ExtRef, and its different name
    // shows whether addresses are adapted.
    auto target = Iec61850Config::from_file(test::template_path("02030100/INIT.CID"));
    target->rename_local_ied("F21B");
    const SclImportReport report = IidImportService(*target).import_iid_settings(*iid);
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(report.summary(),
              "IID import completed: DataSets: 4, skipped FCDA: 0, Reports: 4, skipped reports: 0, GSE: 1, "
              "skipped GSE: 0, Inputs: 1, skipped ExtRef: 0");
    EXPECT_TRUE(report.messages.empty());
    // Both files began with equal DataSets and the source then gained one FCDA, so equal counts
    // mean that the added member arrived.
    EXPECT_EQ(target->find_all(target->find_first(target->root(), "DataSet"), "FCDA").size(),
              target->find_all(ds, "FCDA").size());
    const auto refs = target->extref.get_existing_ext_refs();
    ASSERT_EQ(refs.size(), 1u);
    // The IED part of the address follows the target: the source was F21A, yet the imported
    // reference starts with F21B.
    EXPECT_EQ(refs[0].intAddr, "F21B$LD0$GSBIGGIO1$Ind3$subVal");
}

// Skips cascade: the only FCDA does not exist in the target model, so DS1 is not created, and
// report rcbA, which names DS1, is skipped after it. The report still says ok, because skipped
// items are not a failed import.
TEST(IidImport, AnotherDeviceModelReportsSkipsAndLeavesTheRest) {
    auto target = relay_template();
    const std::string before = serialize(*target);
    const auto other = test::load_fixture("dataset_relay.cid");
    const SclImportReport report = IidImportService(*target).import_iid_settings(*other);
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(report.imported_datasets + report.imported_reports + report.imported_gse + report.imported_inputs, 0);
    EXPECT_EQ(report.skipped_fcda, 1);
    EXPECT_EQ(report.skipped_reports, 1);
    EXPECT_EQ(report.skipped_gse, 1);
    ASSERT_EQ(report.messages.size(), 3u);
    EXPECT_EQ(report.messages[0].text,
              "FCDA skipped: {'ldInst': 'LD0', 'lnClass': 'XCBR', 'lnInst': '1', 'doName': 'Pos', 'daName': 'stVal', "
              "'fc': 'ST'}");
    EXPECT_EQ(report.messages[1].text, "Report 'rcbA' skipped: DataSet 'DS1' not found");
    EXPECT_EQ(report.messages[2].section, "GSEControl");
    // No empty DataSet or other trace of the skipped items may stay behind in the target.
    EXPECT_EQ(serialize(*target), before);
}

TEST(IidImport, MembersControlBlocksAndInputsCaseByCase) {
    auto target = test::load_fixture("dataset_relay.cid");
    // The IED is named OLD while the target is DEV1. DS1 mixes a valid DO-level member with one
    // whose FC is wrong, rcbB names a DataSet that is not there, one ExtRef points to Ind9, one
    // has no intAddr, and LDevice NOPE is unknown to the target.
    const auto iid = Iec61850Config::from_bytes(
        "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><IED name=\"OLD\"><AccessPoint name=\"S1\"><Server>"
        "<LDevice inst=\"LD0\"><LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"x\">"
        "<DataSet name=\"DS1\"><FCDA ldInst=\"LD0\" lnClass=\"XCBR\" lnInst=\"1\" doName=\"Pos\" fc=\"ST\"/>"
        "<FCDA ldInst=\"LD0\" lnClass=\"XCBR\" lnInst=\"1\" doName=\"Pos\" daName=\"stVal\" fc=\"MX\"/></DataSet>"
        "<DataSet name=\"NEW\"><FCDA ldInst=\"LD0\" lnClass=\"MMXU\" lnInst=\"1\" doName=\"A.phsA\" fc=\"MX\"/></DataSet>"
        "<ReportControl name=\"rcbA\" datSet=\"NEW\" confRev=\"7\"/><ReportControl name=\"rcbB\" datSet=\"GONE\"/>"
        "<Inputs><ExtRef intAddr=\"OLD$LD0$GSBIGGIO1$Ind1$subVal\" iedName=\"P\"/>"
        "<ExtRef intAddr=\"OLD$LD0$GSBIGGIO1$Ind9$subVal\" iedName=\"P\"/><ExtRef iedName=\"Q\"/></Inputs>"
        "</LN0></LDevice><LDevice inst=\"NOPE\"><LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"x\">"
        "<DataSet name=\"Z\"><FCDA ldInst=\"NOPE\" lnClass=\"LLN0\" doName=\"Mod\" fc=\"ST\"/></DataSet></LN0></LDevice>"
        "</Server></AccessPoint></IED></SCL>");
    const SclImportReport report = IidImportService(*target).import_iid_settings(*iid);
    // DS1 and NEW count. DS1 is imported although it loses one member, and Z under LDevice NOPE
    // adds neither to this count nor to skipped_fcda.
    EXPECT_EQ(report.imported_datasets, 2);
    EXPECT_EQ(report.skipped_fcda, 1);  // the DA-level member with the wrong FC
    EXPECT_EQ(report.imported_reports, 1);
    EXPECT_EQ(report.skipped_reports, 1);
    EXPECT_EQ(report.imported_inputs, 1);
    // This is the Ind9 reference. The ExtRef without an intAddr is not counted as skipped.
    EXPECT_EQ(report.skipped_extrefs, 1);
    // The message quotes the address after OLD was replaced by DEV1, which is the form looked up
    // in the target.
    EXPECT_EQ(report.messages.back().text, "ExtRef skipped: intAddr 'DEV1$LD0$GSBIGGIO1$Ind9$subVal' not found in target model");
    pugi::xml_node ln0 = target->find_first(target->root(), "LN0");
    std::vector<std::string> names;
    for (pugi::xml_node c : ln0.children()) names.push_back(std::string(c.name()) + ":" + c.attribute("name").value());
    // Imported elements are placed in the order the SCL schema asks for, not appended at the end.
    // DOI Mod and gcbA are absent from the IID and must survive the import.
    EXPECT_EQ(names, (std::vector<std::string>{"DataSet:DS1", "DataSet:NEW", "ReportControl:rcbA", "DOI:Mod",
                                               "Inputs:", "GSEControl:gcbA"}));
    EXPECT_STREQ(ln0.child("ReportControl").attribute("confRev").value(), "7");
    EXPECT_EQ(target->extref.get_existing_ext_refs()[0].intAddr, "DEV1$LD0$GSBIGGIO1$Ind1$subVal");
    EXPECT_EQ(target->extref.get_existing_ext_refs().size(), 2u);
}

// Two kinds of failure: a file that cannot be parsed throws, while a well-formed SCL without an
// IED returns a report with ok false and one message. The snapshot taken first is compared after
// both.
TEST(IidImport, BadInputChangesNothing) {
    KVX_REQUIRE_SHARED("scl-samples/openscd__open-scd__packages__plugins__test__testfiles__importieds__parsererror.iid");
    auto target = relay_template();
    const std::string before = serialize(*target);
    EXPECT_ANY_THROW(IidImportService(*target).import_iid_settings(
        test::shared_path("scl-samples/openscd__open-scd__packages__plugins__test__testfiles__importieds__parsererror.iid")));
    const auto no_ied = Iec61850Config::from_bytes("<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"/>");
    const SclImportReport report = IidImportService(*target).import_iid_settings(*no_ied);
    EXPECT_FALSE(report.ok);
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(report.messages[0].text, "IID file does not contain IED");
    EXPECT_EQ(serialize(*target), before);
}

}  // namespace
}  // namespace kvx::scl
