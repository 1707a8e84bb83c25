/*
 * Checks how GOOSE subscriptions and external IEDs get into an SCL document and out again. The
 * local tests link a local signal to a hand-built external leaf and follow the resulting ExtRef
 * through creation, lookup and deletion. The import tests feed the same kind of runtime record
 * into the document from two sources, a file or a record built in code, and then inspect the IED,
 * types and addressing that were written. Refused or failed imports are checked by comparing the
 * serialized document before and after.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/external_references_manager.hpp"
#include "kvx/scl/runtime_importer.hpp"
#include "scl2_test_util.hpp"

namespace kvx::scl {
namespace {

using Strings = std::vector<std::string>;

const char* SIMPLE_IO = "scl-samples/mz-automation__libiec61850__examples__server_example_goose__simpleIO_direct_control_goose.cid";

// Attributes are listed in document order, so comparing the result with a literal list pins the
// order in which they were written as well as their values.
Strings attrs(pugi::xml_node e) {
    Strings out;
    for (pugi::xml_attribute a : e.attributes()) out.push_back(std::string(a.name()) + "=" + a.value());
    return out;
}

// Names only, in document order. pugixml gives text nodes an empty name, so stray text would show
// up as an empty string and fail a comparison.
Strings children(pugi::xml_node e) {
    Strings out;
    for (pugi::xml_node c : e.children()) out.push_back(c.name());
    return out;
}

// The text covers the whole tree, so two equal results mean that no node, attribute or position
// changed between the calls.
std::string serialize(const Iec61850Config& c) {
    std::ostringstream out;
    c.root().print(out);
    return out.str();
}

// Fields and path come from the same arguments, for example IED2$LD0$GGIO1$Ind1$stVal; the empty
// third address argument leaves no trace in it. The path is computed once, so a caller that
// changes a field afterwards keeps the old path.
ExternalNode external_leaf(const char* ied, const char* do_name, const char* da_name) {
    ExternalNode n;
    n.kind = ExternalNodeKind::da;
    n.iedName = ied;
    n.ldInst = "LD0";
    n.lnClass = "GGIO";
    n.lnInst = "1";
    n.doName = do_name;
    n.daName = da_name;
    n.path = ExternalReferencesManager::external_address(ied, "LD0", "", "GGIO", "1", do_name, da_name);
    return n;
}

/// "kind path [bType]" of every node of an external tree, pre-order.
Strings describe(const std::vector<ExternalNode>& nodes) {
    Strings out;
    // A std::function is used because the lambda has to call itself by name. The space before
    // bType is always written, so a node without a type ends in a blank, and expected strings must
    // keep that blank.
    std::function<void(const ExternalNode&)> walk = [&](const ExternalNode& n) {
        out.push_back(std::string(kind_name(n.kind)) + " " + (n.path.empty() ? n.name : n.path) + " " + n.bType);
        for (const ExternalNode& c : n.children) walk(c);
    };
    for (const ExternalNode& n : nodes) walk(n);
    return out;
}

// Setup order matters: the tree comes from config, the index from the tree, and sub_val from the
// index. All are kept as members so that they live as long as the test that uses the pointer.
class LocalInputs : public ::testing::Test {
protected:
    void SetUp() override {
        config = test::load_fixture("dataset_relay.cid");
        tree = config->signal_tree.get_signal_tree();
        index = SignalItemIndex(tree);
        sub_val = test::find_item(index, "GSBIGGIO1", "Ind1", "subVal");
    }
    std::unique_ptr<Iec61850Config> config;
    std::vector<SignalItem> tree;
    SignalItemIndex index;
    const SignalItem* sub_val = nullptr;
};

TEST_F(LocalInputs, CreateWritesTheExtRefIntoLn0Inputs) {
    const ExternalNode ext = external_leaf("IED2", "Ind1", "stVal");
    auto ref = config->extref.create_ext_ref(sub_val, &ext);
    ASSERT_TRUE(ref);
    // The attributes are expected in alphabetical order. intAddr holds the address of the local
    // signal, while the other attributes describe the external leaf.
    EXPECT_EQ(attrs(ref->element), (Strings{"daName=stVal", "doName=Ind1", "iedName=IED2",
                                            "intAddr=DEV1$LD0$GSBIGGIO1$Ind1$subVal", "ldInst=LD0", "lnClass=GGIO",
                                            "lnInst=1"}));
    EXPECT_EQ(ref->externalAddress, "IED2$LD0$GGIO1$Ind1$stVal");
    // The ExtRef sits in Inputs, so two steps up lead to the logical node that owns it.
    pugi::xml_node ln0 = ref->element.parent().parent();
    EXPECT_STREQ(ln0.name(), "LN0");
    // Inputs must land between DOI and GSEControl, because the SCL schema fixes the order of LN0
    // children; appending it at the end would make the document invalid.
    EXPECT_EQ(children(ln0), (Strings{"DataSet", "ReportControl", "DOI", "Inputs", "GSEControl"}));

    const auto existing = config->extref.get_existing_ext_refs();
    ASSERT_EQ(existing.size(), 1u);
    EXPECT_EQ(existing[0].localIedName, "DEV1");
    EXPECT_TRUE(config->extref.ext_ref_exists(sub_val, &ext));
    const ExternalNode free_ext = external_leaf("IED2", "Ind2", "stVal");
    // Only the local side is taken here, since Ind2 of IED2 is not referenced by anything, so the
    // answer is internal. Passing null for the local item leaves that side out of the question,
    // and the next calls then depend on the external leaf alone.
    EXPECT_EQ(config->extref.ext_ref_signal_used(sub_val, &free_ext), SignalUse::internal);
    EXPECT_EQ(config->extref.ext_ref_signal_used(nullptr, &ext), SignalUse::external);
    EXPECT_EQ(config->extref.ext_ref_signal_used(nullptr, &free_ext), SignalUse::free);
    EXPECT_EQ(config->extref.ext_ref_signal_used(nullptr, nullptr), SignalUse::free);

    // This was the only ExtRef, so its deletion must also take away the Inputs element that
    // creation added. The ln0 handle stays usable because LN0 itself is not removed.
    config->extref.delete_ext_ref(existing[0]);
    EXPECT_FALSE(ln0.child("Inputs"));
}

TEST_F(LocalInputs, RefusedCreations) {
    ExternalNode ext = external_leaf("IED2", "Ind1", "stVal");
    // This is the data object Ind1, one level above the subVal attribute that the other cases use,
    // and it cannot be the local end of a reference.
    const SignalItem* do_item = test::find_item(index, "GSBIGGIO1", "Ind1");
    EXPECT_FALSE(config->extref.create_ext_ref(do_item, &ext));
    EXPECT_FALSE(config->extref.create_ext_ref(sub_val, nullptr));
    ext.kind = ExternalNodeKind::external_fcda;
    EXPECT_FALSE(config->extref.create_ext_ref(sub_val, &ext));
    // The kind is put back first, so that the empty IED name is the only possible reason for the
    // next refusal.
    ext.kind = ExternalNodeKind::da;
    ext.iedName.clear();
    EXPECT_FALSE(config->extref.create_ext_ref(sub_val, &ext));
    // A refusal must leave nothing half written, so the list is still empty after all four
    // attempts.
    EXPECT_TRUE(config->extref.get_existing_ext_refs().empty());
}

TEST(ExternalIed, ImportFromSampleGivesGooseTree) {
    KVX_REQUIRE_SHARED(SIMPLE_IO);
    auto config = test::load_fixture("dataset_relay.cid");
    const ExternalImportResult imported = config->import_external_ied_from_file(test::shared_path(SIMPLE_IO));
    ASSERT_TRUE(imported.imported());
    ASSERT_EQ(imported.ied_name, "simpleIO");
    const auto ieds = config->extref.get_external_ieds();
    ASSERT_EQ(ieds.size(), 1u);
    EXPECT_EQ(ieds[0].name, "simpleIO");
    const Strings tree = describe(config->extref.get_external_goose_tree("simpleIO"));
    // DA-level members are leaves; a DO-level member lists its attributes of the member's FC.
    EXPECT_NE(std::find(tree.begin(), tree.end(), "da simpleIO$GenericIO$GGIO1$SPCSO1$stVal BOOLEAN"), tree.end());
    // A DO-level member has no attribute name, so its path ends in the functional constraint MX.
    // It has no bType either, hence the trailing blank.
    EXPECT_NE(std::find(tree.begin(), tree.end(), "external_fcda simpleIO$GenericIO$GGIO1$AnIn1$MX "), tree.end());
    EXPECT_NE(std::find(tree.begin(), tree.end(), "da simpleIO$GenericIO$GGIO1$SPCSO1$q Quality"), tree.end());
    EXPECT_NE(std::find(tree.begin(), tree.end(), "da simpleIO$GenericIO$GGIO1$AnIn1$q Quality"), tree.end());
    EXPECT_NE(std::find(tree.begin(), tree.end(), "da simpleIO$GenericIO$GGIO1$AnIn1$mag Struct"), tree.end());
    // The search is for a substring in every node, which rules out units itself as well as
    // anything nested below it.
    for (const std::string& node : tree) EXPECT_EQ(node.find("$AnIn1$units"), std::string::npos) << node;  // CF
    // An unknown IED name gives an empty tree, not an exception.
    EXPECT_TRUE(config->extref.get_external_goose_tree("nobody").empty());
    // The attribute nodes below DO-level members share one budget for the whole tree.
    auto count_below_members = [](const std::vector<ExternalNode>& nodes) {
        // Walks the tree with an explicit stack; the visiting order has no effect on the count. A
        // node counts by the kind of its parent, so a member directly under a data set is not
        // counted but its attributes are. The stored pointers stay valid because the tree passed
        // in lives until the call's full expression ends.
        std::size_t n = 0;
        std::vector<const ExternalNode*> todo;
        for (const ExternalNode& e : nodes) todo.push_back(&e);
        while (!todo.empty()) {
            const ExternalNode* e = todo.back();
            todo.pop_back();
            for (const ExternalNode& c : e->children) {
                if (e->kind == ExternalNodeKind::external_fcda || e->kind == ExternalNodeKind::da ||
                    e->kind == ExternalNodeKind::bda)
                    ++n;
                todo.push_back(&c);
            }
        }
        return n;
    };
    // Without a limit there must be more than 3 such nodes, otherwise the check with a limit of 3
    // on the next line would prove nothing.
    EXPECT_GT(count_below_members(config->extref.get_external_goose_tree("simpleIO")), 3u);
    EXPECT_LE(count_below_members(config->extref.get_external_goose_tree("simpleIO", 3)), 3u);
    // The same IED again is refused and changes nothing.
    const std::string before = serialize(*config);
    const ExternalImportResult again = config->import_external_ied_from_file(test::shared_path(SIMPLE_IO));
    EXPECT_EQ(again.status, ExternalImportStatus::name_taken);
    // The message names the IED found in the file, and the argument "x" does not appear in this
    // case.
    EXPECT_EQ(again.message("x"), "IED 'simpleIO' already exists");
    EXPECT_EQ(serialize(*config), before);
}

TEST(ExternalIed, DeleteRemovesConnectedApExtRefsAndEmptyInputs) {
    KVX_REQUIRE_SHARED(SIMPLE_IO);
    auto config = test::load_fixture("dataset_relay.cid");
    ASSERT_TRUE(config->import_external_ied_from_file(test::shared_path(SIMPLE_IO)).imported());
    auto local = config->signal_tree.get_signal_tree();
    SignalItemIndex index(local);
    ExternalNode ext = external_leaf("simpleIO", "SPCSO1", "stVal");
    // Only the field changes; the path built by external_leaf still says LD0. The delete below is
    // by IED name, so it does not depend on the logical device.
    ext.ldInst = "GenericIO";
    ASSERT_TRUE(config->extref.create_ext_ref(test::find_item(index, "GSBIGGIO1", "Ind1", "subVal"), &ext));
    // find_node searches depth first and yields the first LN in the document, a different place
    // from the LN0 that holds the new ExtRef.
    pugi::xml_node ln = config->root().find_node([](pugi::xml_node n) { return std::string_view(n.name()) == "LN"; });
    config->append_child(ln, "Inputs");  // an Inputs that is already empty goes too
    config->extref.delete_external_ied("simpleIO");
    EXPECT_TRUE(config->extref.get_external_ieds().empty());
    EXPECT_TRUE(config->extref.get_existing_ext_refs().empty());
    // Covers both the Inputs emptied by removing the ExtRef and the one that was added empty
    // above.
    EXPECT_TRUE(config->find_all(config->root(), "Inputs").empty());
    for (pugi::xml_node cap : config->find_all(config->root(), "ConnectedAP"))
        EXPECT_STRNE(cap.attribute("iedName").value(), "simpleIO");
}

// All entries share LD0 and the constraint ST, so tests vary only the logical node, the object and
// its attributes.
RuntimeDatasetEntry entry(const char* ln_class, const char* ln_inst, const char* do_name, const char* da_name,
                          std::vector<RuntimeDaChild> children, const char* cdc = "") {
    RuntimeDatasetEntry e;
    e.ldInst = "LD0";
    e.lnClass = ln_class;
    e.lnInst = ln_inst;
    e.doName = do_name;
    e.daName = da_name;
    e.fc = "ST";
    e.do_children = std::move(children);
    e.do_cdc = cdc;
    return e;
}

// Builds a record with deliberate gaps: a blank MAC address, an address parameter outside the
// usual set, attributes without a functional constraint, and an enum type name of its own. The
// import test shows what each gap is filled with.
RuntimeExternalIed online_record() {
    RuntimeExternalIed rec;
    rec.name = "PUB1";
    RuntimeLogicalDevice ld;
    ld.name = "LD0";
    RuntimeGooseControl a;
    a.name = "gcbA";
    a.datSet = "DS";
    a.dstAddress = {{"MAC-Address", ""}, {"APPID", "0ABC"}, {"X-Extra", "7"}};
    a.children = {entry("CSWI", "1", "Pos", "stVal", {{"stVal", "", "", ""}, {"Oper", "", "", ""}, {"ctlModel", "", "Enum", "MyCtl"}}),
                  entry("LLN0", "", "Mod", "stVal", {{"stVal", "ST", "", ""}}),
                  entry("GGIO", "1", "Ind1", "stVal", default_runtime_da_children(), "SPS"),
                  entry("GGIO", "1", "Ind2", "stVal", default_runtime_da_children(), "SPS")};
    // Copied only after a is complete, so both controls carry the same data set name and the same
    // members. The importer must then write DS once, not twice.
    RuntimeGooseControl b = a;
    b.name = "gcbB";  // names the same dataset
    ld.gse_controls = {a, b};
    rec.children = {ld};
    return rec;
}

TEST(RuntimeImport, WritesIedTypesAndAddressing) {
    auto config = test::load_fixture("dataset_relay.cid");
    ASSERT_EQ(config->runtime.import_external_ied_runtime(online_record()), ExternalImportStatus::imported);
    pugi::xml_node ied = config->root().last_child();
    EXPECT_EQ(attrs(ied), (Strings{"name=PUB1", "desc=MMS runtime imported"}));
    pugi::xml_node ln0 = config->find_first(ied, "LN0");
    // Two controls but one DataSet, since both refer to DS.
    EXPECT_EQ(children(ln0), (Strings{"DataSet", "GSEControl", "GSEControl"}));
    // The record sets neither a GoID nor a revision; appID falls back to the control's name and
    // confRev to 1.
    EXPECT_EQ(attrs(ln0.child("GSEControl")), (Strings{"name=gcbA", "datSet=DS", "appID=gcbA", "confRev=1"}));
    Strings lns;
    // Taking the last attribute relies on lnType being written last. Four members give two LN
    // elements: Ind1 and Ind2 share GGIO1, and the LLN0 member belongs to LN0.
    for (pugi::xml_node ln : config->children(ln0.parent(), "LN")) lns.push_back(attrs(ln).back());
    EXPECT_EQ(lns, (Strings{"lnType=RT_PUB1_LD0_CSWI1_LNT", "lnType=RT_PUB1_LD0_GGIO1_LNT"}));

    const TypeIndex types = config->types.build_type_index();
    ASSERT_TRUE(types.dotype.count("RT_PUB1_LD0_CSWI1_Pos_DOT"));
    Strings das;
    // Reads the first three attributes, so each DA needs at least that many. For ctlModel the
    // third one is type, because no fc is written for it.
    for (pugi::xml_node da : types.dotype.at("RT_PUB1_LD0_CSWI1_Pos_DOT").children()) das.push_back(attrs(da)[0] + " " + attrs(da)[1] + " " + attrs(da)[2]);
    // The record lists stVal, Oper, ctlModel, yet the type has them in byte order, capitals first.
    // Oper gets its constraint CO although the record left it blank, and the enum becomes
    // CtlModelKind instead of MyCtl.
    EXPECT_EQ(das, (Strings{"name=Oper fc=CO bType=Struct", "name=ctlModel bType=Enum type=CtlModelKind", "name=stVal fc=ST bType=BOOLEAN"}));
    EXPECT_STREQ(types.dotype.at("RT_PUB1_LD0_CSWI1_Pos_DOT").find_child_by_attribute("name", "ctlModel").attribute("type").value(), "CtlModelKind");
    for (const char* id : {"RT_RT_LD0_CSWI1_Oper_DAT", "RT_RT_LD0_CSWI1_Oper_DAT_origin", "RT_RT_LD0_CSWI1_Oper_DAT_Check"})
        EXPECT_TRUE(types.datype.count(id)) << id;
    // Two data objects of one LN with the same signature share one type; LLN0 keeps only NamPlt.
    const pugi::xml_node ggio = types.lntype.at("RT_PUB1_LD0_GGIO1_LNT");
    // The first and last DO are Ind1 and Ind2, whose attributes and CDC are equal, so they must
    // point to one type id.
    EXPECT_STREQ(ggio.first_child().attribute("type").value(), ggio.last_child().attribute("type").value());
    EXPECT_EQ(children(types.lntype.at("RT_PUB1_LD0_LLN0_LNT")), (Strings{"DO"}));

    // find_all returns nodes in document order, so the last ConnectedAP is the one just added.
    pugi::xml_node cap = config->find_all(config->root(), "ConnectedAP").back();
    Strings params;
    for (pugi::xml_node p : cap.child("Address").children()) params.push_back(p.attribute("type").value());
    EXPECT_EQ(params, (Strings{"IP-SUBNET", "MAC-Address", "OSI-AP-Title", "OSI-AE-Qualifier", "OSI-PSEL", "OSI-SSEL", "OSI-TSEL"}));
    Strings gse;
    for (pugi::xml_node p : cap.child("GSE").child("Address").children())
        gse.push_back(std::string(p.attribute("type").value()) + "=" + p.text().get());
    // The known parameters come first in a fixed order and extra ones follow. The blank MAC is
    // replaced by a generated address, the given APPID 0ABC is kept, and the two missing VLAN
    // values get 4 and 000.
    EXPECT_EQ(gse, (Strings{"MAC-Address=01-0C-CD-01-00-11", "APPID=0ABC", "VLAN-PRIORITY=4", "VLAN-ID=000", "X-Extra=7"}));
    EXPECT_EQ(config->find_all(cap, "GSE").size(), 2u);
}

TEST(RuntimeImport, ReusesACompatibleDocumentType) {
    auto config = Iec61850Config::from_bytes(
        "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><IED name=\"DEV1\"/><DataTypeTemplates>"
        "<DOType id=\"MY_SPS\" cdc=\"SPS\"><DA name=\"stVal\" fc=\"ST\" bType=\"BOOLEAN\"/>"
        "<DA name=\"q\" fc=\"ST\" bType=\"Quality\"/><DA name=\"t\" fc=\"ST\" bType=\"Timestamp\"/></DOType>"
        "</DataTypeTemplates></SCL>");
    // Asking for the index before the import matters: it makes the index exist already, so the
    // later lookups show that the import keeps it up to date.
    EXPECT_TRUE(config->types.type_index().lntype.empty());
    ASSERT_EQ(config->runtime.import_external_ied_runtime(online_record()), ExternalImportStatus::imported);
    const TypeIndex& types = config->types.type_index();  // the kept index knows the new types
    // MY_SPS offers stVal, q and t with CDC SPS, which fits Ind1, so the document's type is used
    // and no RT_ type is generated for it.
    EXPECT_STREQ(types.lntype.at("RT_PUB1_LD0_GGIO1_LNT").first_child().attribute("type").value(), "MY_SPS");
    EXPECT_FALSE(types.dotype.count("RT_PUB1_LD0_GGIO1_Ind1_DOT"));
    // A document without Communication gets one.
    pugi::xml_node subnet = config->find_first(config->root(), "SubNetwork");
    EXPECT_EQ(attrs(subnet), (Strings{"name=Stationbus", "type=8-MMS"}));
    EXPECT_EQ(config->runtime.import_external_ied_runtime(RuntimeExternalIed{}), ExternalImportStatus::no_name);
}

TEST(FileImport, RecordFromAFileWithoutCommunication) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kvx_scl2_no_comm.icd";
    // Holds three special cases: a logical device with an empty inst, a control g2 whose data set
    // NONE does not exist, and no Communication or DataTypeTemplates section.
    write_file_atomic(path,
        "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><IED name=\"PUB\"><AccessPoint name=\"AP\"><Server>"
        "<LDevice inst=\"\"><LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L\"/></LDevice>"
        "<LDevice inst=\"CTRL\"><LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L\">"
        "<DataSet name=\"DS\"><FCDA lnClass=\"GGIO\" lnInst=\"3\" doName=\"Ind\" daName=\"stVal\" fc=\"ST\"/></DataSet>"
        "<GSEControl name=\"g1\" datSet=\"DS\"/><GSEControl name=\"g2\" datSet=\"NONE\"/></LN0></LDevice>"
        "</Server></AccessPoint></IED></SCL>");
    const auto rec = ExternalFileImporter::build_runtime_external_ied_from_file(path);
    // Removed before the first ASSERT, which could end the test early and leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->apName, "MMS");
    EXPECT_EQ(rec->ip, "");
    // Only CTRL remains; the device with the empty inst, which has no control, is left out. In the
    // same way g2 is dropped below because its data set cannot be found.
    ASSERT_EQ(rec->children.size(), 1u);
    ASSERT_EQ(rec->children[0].gse_controls.size(), 1u);
    const RuntimeGooseControl& g = rec->children[0].gse_controls[0];
    EXPECT_EQ(g.goID, "g1");
    EXPECT_EQ(g.confRev, "1");
    EXPECT_EQ(g.MinTime, "4");
    EXPECT_EQ(g.MaxTime, "3000");
    EXPECT_TRUE(g.dstAddress.empty());
    // MMS references join the IED name and the device inst without a separator: PUB and CTRL give
    // PUBCTRL.
    EXPECT_EQ(g.dataset_ref, "PUBCTRL/LLN0$DS");
    ASSERT_EQ(g.children.size(), 1u);
    EXPECT_EQ(g.children[0].ldInst, "CTRL");
    EXPECT_EQ(g.children[0].mms_ref, "PUBCTRL/GGIO3.Ind.stVal");
    EXPECT_EQ(g.children[0].raw, "PUBCTRL/GGIO3.Ind.stVal[ST]");
    // The file declares no types, so the base type and the attribute list are fallback values.
    EXPECT_EQ(g.children[0].bType, "BOOLEAN");
    EXPECT_EQ(g.children[0].do_children, default_runtime_da_children());
}

TEST(FileImport, SampleMembersCarryTheirTypes) {
    KVX_REQUIRE_SHARED(SIMPLE_IO);
    const auto rec = ExternalFileImporter::build_runtime_external_ied_from_file(test::shared_path(SIMPLE_IO));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->apName, "accessPoint1");
    EXPECT_EQ(rec->ip, "10.0.0.2");
    const RuntimeGooseControl& g = rec->children[0].gse_controls[0];
    EXPECT_EQ(g.name, "gcbEvents");
    ASSERT_FALSE(g.dstAddress.empty());
    // dstAddress is a list of pairs, so index 0 also pins which parameter comes first.
    EXPECT_EQ(g.dstAddress[0], (std::pair<std::string, std::string>{"VLAN-ID", "1"}));
    const RuntimeDatasetEntry& e = g.children[0];
    EXPECT_EQ(e.bType, "BOOLEAN");
    EXPECT_FALSE(e.do_cdc.empty());
    EXPECT_GT(e.do_children.size(), 3u);
}

TEST(FileImport, BadFilesThrowOrYieldNothing) {
    KVX_REQUIRE_SHARED("scl-samples/openscd__open-scd__packages__plugins__test__testfiles__importieds__parsererror.iid",
                       "scl-samples/beanit__iec61850bean__src__test__resources__testModel2.icd");
    auto config = test::load_fixture("dataset_relay.cid");
    // One snapshot serves all three attempts: malformed XML and a missing file throw, while a
    // readable file without a publisher only returns a status. None of them may touch the
    // document.
    const std::string before = serialize(*config);
    EXPECT_ANY_THROW(config->import_external_ied_from_file(
        test::shared_path("scl-samples/openscd__open-scd__packages__plugins__test__testfiles__importieds__parsererror.iid")));
    EXPECT_ANY_THROW(config->import_external_ied_from_file(test::shared_path("scl-samples/missing.cid")));
    // A file whose IED publishes nothing imports nothing.
    EXPECT_EQ(config->import_external_ied_from_file(
                      test::shared_path("scl-samples/beanit__iec61850bean__src__test__resources__testModel2.icd"))
                  .status,
              ExternalImportStatus::no_ied);
    EXPECT_EQ(serialize(*config), before);
}

}  // namespace
}  // namespace kvx::scl
