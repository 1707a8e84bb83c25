/*
 * Checks how nodes picked in the signal tree become DataSet members, and how data sets are stored
 * in the document. The DatasetSelection tests work on records in memory: a tree node is turned
 * into a member, and static DatasetManager functions then compact, expand, match or sort the
 * member list with the help of an index over the same tree. The DatasetDocument tests go through
 * the configuration's dataset manager and look at the resulting XML nodes and limits. Expected
 * members read as node, data object and attribute, then a slash and the functional constraint
 * (FC); the attribute part is absent when a member stands for a whole data object.
 */
#include <gtest/gtest.h>

#include "kvx/scl/dataset_manager.hpp"
#include "scl2_test_util.hpp"

namespace kvx::scl {
namespace {

using test::find_item;
using test::members;
using Strings = std::vector<std::string>;

// Gives the selection tests a fresh configuration with its signal tree and index, so edits in one
// test cannot reach the next.
class DatasetSelection : public ::testing::Test {
protected:
    void SetUp() override {
        config = test::load_fixture("dataset_relay.cid");
        tree = config->signal_tree.get_signal_tree();
        // The index is built from the tree, so the tree has to be filled first. Lookups return
        // pointers to signal items, which some tests compare directly.
        index = SignalItemIndex(tree);
    }
    // Builds the member for one attribute node; dotted names such as "cVal.mag.f" go down into
    // structures. Both results are dereferenced at once, so the named node has to exist in the
    // fixture.
    FcdaRecord leaf(const std::string& ln, const std::string& do_name, const std::string& da) {
        return *DatasetManager::make_fcda_from_signal_item(*find_item(index, ln, do_name, da));
    }
    std::unique_ptr<Iec61850Config> config;
    std::vector<SignalItem> tree;
    SignalItemIndex index;
};

// One data object gives one member for each FC found below it, because a member carries a single
// FC. For a whole logical node the data objects keep their tree order, which is why TotW comes
// before A, and the FCs are ordered within each object.
TEST_F(DatasetSelection, DoLevelMembersPerFcInFcOrder) {
    const auto list = DatasetManager::make_fcda_list_from_do(*find_item(index, "GGIO1", "AnIn1"));
    EXPECT_EQ(members(list), (Strings{"GGIO1.AnIn1/CF", "GGIO1.AnIn1/MX", "GGIO1.AnIn1/ST"}));
    // The path is device/node$FC$object$attribute. Without an attribute the last part is empty,
    // and the closing "$" remains.
    EXPECT_EQ(list[0].path, "LD0/GGIO1$CF$AnIn1$");
    const SignalItem& mmxu = tree[0].children[0].children[2];
    ASSERT_EQ(mmxu.name, "MMXU1");
    EXPECT_EQ(members(DatasetManager::make_fcda_list_from_ln(mmxu)),
              (Strings{"MMXU1.TotW/CF", "MMXU1.TotW/MX", "MMXU1.A/MX"}));
}

// Normalizing after each addition imitates a user selecting leaves one at a time. After stVal and
// q the ST group is still incomplete; t completes it and the three are replaced by Pos/ST. The CO
// attribute Oper of Pos is not needed, since completeness is judged per FC.
TEST_F(DatasetSelection, LeavesSelectedOneByOneCompactToTheirDo) {
    DatasetRecord ds;
    for (const char* da : {"stVal", "q", "t"}) {
        ds.fcda.push_back(leaf("XCBR1", "Pos", da));
        DatasetManager::normalize_dataset_fcda(ds, index);
    }
    EXPECT_EQ(members(ds.fcda), (Strings{"XCBR1.Pos/ST"}));
    EXPECT_EQ(ds.fcda[0].path, "LD0/XCBR1$ST$Pos$");
}

// Both leaves of cVal are selected, so they merge into the structure. The merge stops there
// because q and t of phsA are not part of the selection.
TEST_F(DatasetSelection, StructDaWithAllBdasCompactsToTheDaNotFurther) {
    DatasetRecord ds{.fcda = {leaf("MMXU1", "A.phsA", "cVal.mag.f"), leaf("MMXU1", "A.phsA", "cVal.ang.f")}};
    DatasetManager::normalize_dataset_fcda(ds, index);
    EXPECT_EQ(members(ds.fcda), (Strings{"MMXU1.A.phsA.cVal/MX"}));
    // Adding the last MX leaf of phsA: the compacted cVal does not count as its leaves.
    ds.fcda.push_back(leaf("MMXU1", "A.phsA", "q"));
    // The outcome depends on the order of calls: mag.f, ang.f and q normalized together become
    // phsA, as a later test shows, but here cVal was already merged in an earlier call and stays
    // beside q.
    DatasetManager::normalize_dataset_fcda(ds, index);
    EXPECT_EQ(members(ds.fcda), (Strings{"MMXU1.A.phsA.cVal/MX", "MMXU1.A.phsA.q/MX"}));
}

// The two leaves fill the structure units and at the same time form the whole CF group of TotW.
// The larger match wins, so the result is TotW/CF and not TotW.units/CF. The unselected MX leaves
// do not matter.
TEST_F(DatasetSelection, AllLeavesOfOneFcCompactToTheDoDirectly) {
    DatasetRecord ds{.fcda = {leaf("MMXU1", "TotW", "units.SIUnit"), leaf("MMXU1", "TotW", "units.multiplier")}};
    DatasetManager::normalize_dataset_fcda(ds, index);
    EXPECT_EQ(members(ds.fcda), (Strings{"MMXU1.TotW/CF"}));
}

// All the leaves are present in a single call, so cVal and q can merge into phsA. It goes no
// higher, to A, as nothing of the sibling phsB is selected.
TEST_F(DatasetSelection, SdoLeavesCompactStepByStepUpToTheSdo) {
    DatasetRecord ds;
    for (const char* da : {"cVal.mag.f", "cVal.ang.f", "q"}) ds.fcda.push_back(leaf("MMXU1", "A.phsA", da));
    DatasetManager::normalize_dataset_fcda(ds, index);
    EXPECT_EQ(members(ds.fcda), (Strings{"MMXU1.A.phsA/MX"}));
}

// Without t the ST group of Pos is incomplete, so both leaves stay in the order they were added.
TEST_F(DatasetSelection, IncompleteGroupStaysAsLeaves) {
    DatasetRecord ds{.fcda = {leaf("XCBR1", "Pos", "stVal"), leaf("XCBR1", "Pos", "q")}};
    DatasetManager::normalize_dataset_fcda(ds, index);
    EXPECT_EQ(members(ds.fcda), (Strings{"XCBR1.Pos.stVal/ST", "XCBR1.Pos.q/ST"}));
}

// One row pairs a data set member with a tree node and gives the expected answer of four
// predicates. An empty member_da stands for a member covering a whole data object, and an empty
// item_da for the data object node itself.
struct MatchCase {
    const char* member_do;
    const char* member_da;
    const char* member_fc;
    const char* item_do;
    const char* item_da;
    bool covers, exact, parent_covers, belongs;
};

TEST_F(DatasetSelection, MatchingRules) {
    const MatchCase cases[] = {
        // A DA-level member covers its BDAs, not sibling DAs.
        {"Pos", "Oper", "CO", "Pos", "Oper.ctlVal", true, false, false, false},
        {"Pos", "Oper", "CO", "Pos", "stVal", false, false, false, false},
        {"Pos", "Oper", "CO", "Pos", "Oper", true, true, false, true},
        // A DO-level ST member covers the DO (no FC) and its ST DAs, not an MX/CO DA.
        {"Pos", "", "ST", "Pos", "", true, true, true, true},
        {"Pos", "", "ST", "Pos", "q", true, false, true, false},
        {"Pos", "", "ST", "Pos", "Oper", false, false, false, false},
        // A leaf member belongs to its DO.
        {"Pos", "stVal", "ST", "Pos", "", false, false, false, true},
    };
    for (const MatchCase& c : cases) {
        FcdaRecord f{.ldInst = "LD0", .lnClass = "XCBR", .lnInst = "1", .doName = c.member_do, .daName = c.member_da,
                     .fc = c.member_fc};
        const SignalItem& item = *find_item(index, "XCBR1", c.item_do, c.item_da);
        SCOPED_TRACE(std::string(c.member_do) + "." + c.member_da + "/" + c.member_fc + " vs " + c.item_do + "." + c.item_da);
        // The four predicates differ in direction. The first holds when the node is the member or
        // lies below it with the same FC, the second when both are the same. The third is like the
        // first but requires a member at data object level, so Oper does not pass even against
        // itself. The last looks the other way: the member must be the node or lie below it, as
        // stVal does for Pos.
        EXPECT_EQ(DatasetManager::fcda_matches_item(f, item), c.covers);
        EXPECT_EQ(DatasetManager::fcda_exactly_matches_signal_item(f, item), c.exact);
        EXPECT_EQ(DatasetManager::fcda_parent_covers_signal_item(f, item), c.parent_covers);
        EXPECT_EQ(DatasetManager::fcda_belongs_to_signal_item(f, item), c.belongs);
    }
    // Object and FC agree here, but the instance is 2 instead of 1, which is enough to rule out a
    // match.
    FcdaRecord other_ln{.ldInst = "LD0", .lnClass = "XCBR", .lnInst = "2", .doName = "Pos", .fc = "ST"};
    EXPECT_FALSE(DatasetManager::fcda_matches_item(other_ln, *find_item(index, "XCBR1", "Pos")));
}

// Finds the tree node for a given member. Results are compared as pointers, so the search has to
// return the indexed item itself and not an equal one.
TEST_F(DatasetSelection, SignalItemOfAMember) {
    FcdaRecord do_level{.ldInst = "LD0", .lnClass = "MMXU", .lnInst = "1", .doName = "A.phsB", .fc = "MX"};
    EXPECT_EQ(DatasetManager::find_signal_item_matching_fcda(index, do_level), find_item(index, "MMXU1", "A.phsB"));
    FcdaRecord da_level = leaf("MMXU1", "A.phsB", "cVal.mag");
    EXPECT_EQ(DatasetManager::find_signal_item_matching_fcda(index, da_level),
              find_item(index, "MMXU1", "A.phsB", "cVal.mag"));
    // At attribute level the FC has to agree with the node: cVal.mag is an MX attribute, so asking
    // for it as ST finds nothing.
    FcdaRecord wrong_fc = da_level;
    wrong_fc.fc = "ST";
    EXPECT_EQ(DatasetManager::find_signal_item_matching_fcda(index, wrong_fc), nullptr);
    FcdaRecord unknown{.ldInst = "LD0", .lnClass = "MMXU", .lnInst = "1", .doName = "Hz", .fc = "MX"};
    EXPECT_EQ(DatasetManager::find_signal_item_matching_fcda(index, unknown), nullptr);
}

TEST_F(DatasetSelection, ClickInsideSelectedDoKeepsTheOtherLeaves) {
    DatasetRecord ds{.fcda = {leaf("MMXU1", "TotW", "q")}};
    // Entry 2 of the list made from Pos is its ST member, as the assertion below confirms; a
    // change in the FC order would break this index.
    ds.fcda.insert(ds.fcda.begin(), DatasetManager::make_fcda_list_from_do(*find_item(index, "XCBR1", "Pos"))[2]);
    ASSERT_EQ(members(ds.fcda), (Strings{"XCBR1.Pos/ST", "MMXU1.TotW.q/MX"}));
    // Clicking q inside the selected Pos/ST takes the parent out and puts the remaining leaves,
    // stVal and t, at the end of the list. That is why TotW.q moves to the front. The return value
    // tells whether the selection changed.
    EXPECT_TRUE(DatasetManager::expand_parent_selection_excluding_item(ds, index, *find_item(index, "XCBR1", "Pos", "q")));
    EXPECT_EQ(members(ds.fcda), (Strings{"MMXU1.TotW.q/MX", "XCBR1.Pos.stVal/ST", "XCBR1.Pos.t/ST"}));
    // Clicking a selected member itself removes it; a free node changes nothing.
    EXPECT_TRUE(DatasetManager::expand_parent_selection_excluding_item(ds, index, *find_item(index, "MMXU1", "TotW", "q")));
    EXPECT_FALSE(DatasetManager::expand_parent_selection_excluding_item(ds, index, *find_item(index, "MMXU1", "TotW", "q")));
    EXPECT_EQ(members(ds.fcda), (Strings{"XCBR1.Pos.stVal/ST", "XCBR1.Pos.t/ST"}));
}

// The parent is added first and its leaves are removed afterwards, so the function must spare the
// parent although it matches itself. units.SIUnit stays because its FC is CF while the parent
// covers MX.
TEST_F(DatasetSelection, AddingAParentRemovesItsLeafMembersOnly) {
    DatasetRecord ds{.fcda = {leaf("MMXU1", "TotW", "mag.f"), leaf("MMXU1", "TotW", "q"), leaf("MMXU1", "TotW", "units.SIUnit")}};
    FcdaRecord parent{.ldInst = "LD0", .lnClass = "MMXU", .lnInst = "1", .doName = "TotW", .fc = "MX"};
    ds.fcda.push_back(parent);
    DatasetManager::remove_child_fcda_for_parent_fcda(ds, index, parent);
    EXPECT_EQ(members(ds.fcda), (Strings{"MMXU1.TotW.units.SIUnit/CF", "MMXU1.TotW/MX"}));
}

TEST_F(DatasetSelection, SortFollowsSignalOrderUnknownLast) {
    FcdaRecord unknown{.ldInst = "LD9", .lnClass = "GGIO", .lnInst = "7", .doName = "Ind", .fc = "ST"};
    DatasetRecord ds{.fcda = {unknown, leaf("MMXU1", "TotW", "q"),
                              DatasetManager::make_fcda_list_from_do(*find_item(index, "XCBR1", "Pos"))[2],
                              leaf("LLN0", "Mod", "stVal"), leaf("MMXU1", "TotW", "mag.f")}};
    DatasetManager::sort_dataset_fcda_by_signal_order(ds, index);
    EXPECT_EQ(members(ds.fcda),
              (Strings{"LLN0.Mod.stVal/ST", "XCBR1.Pos/ST", "MMXU1.TotW.mag.f/MX", "MMXU1.TotW.q/MX", "GGIO7.Ind/ST"}));
}

// A clicked node can lead to a row in three ways: the row covers it (t lies in Pos/ST), the row
// lies below it (A.phsA.q under A), or both are the same. With none of these the optional is
// empty.
TEST_F(DatasetSelection, ListRowOfAClickedNode) {
    const std::vector<FcdaRecord> list = {leaf("MMXU1", "TotW", "q"),
                                          DatasetManager::make_fcda_list_from_do(*find_item(index, "XCBR1", "Pos"))[2],
                                          leaf("MMXU1", "A.phsA", "q")};
    EXPECT_EQ(DatasetManager::find_fcda_list_index_for_signal_item(list, *find_item(index, "XCBR1", "Pos", "t")), 1u);
    EXPECT_EQ(DatasetManager::find_fcda_list_index_for_signal_item(list, *find_item(index, "MMXU1", "A")), 2u);
    EXPECT_EQ(DatasetManager::find_fcda_list_index_for_signal_item(list, *find_item(index, "MMXU1", "TotW", "q")), 0u);
    EXPECT_FALSE(DatasetManager::find_fcda_list_index_for_signal_item(list, *find_item(index, "GGIO1", "AnIn1")));
}

TEST(DatasetDocument, CreatePlacesTheDatasetBeforeControlBlocksAndDoi) {
    auto config = test::load_fixture("dataset_relay.cid");
    DatasetTree tree = config->dataset.get_dataset_tree();
    ASSERT_EQ(tree.size(), 1u);
    auto& ln0 = tree[0].children[0].children[0];
    ASSERT_EQ(ln0.name, "LLN0");
    ASSERT_EQ(ln0.children.size(), 1u);
    EXPECT_EQ(ln0.children[0].fcda[0].path, "LD0/XCBR1$ST$Pos$stVal");
    auto created = config->dataset.create_dataset(ln0, "DS2");
    ASSERT_TRUE(created);
    Strings order;
    for (pugi::xml_node c : ln0.element.children()) order.push_back(c.name());
    // The new set follows the existing one and stays ahead of the control blocks and DOI.
    EXPECT_EQ(order, (Strings{"DataSet", "DataSet", "ReportControl", "DOI", "GSEControl"}));
    EXPECT_STREQ(ln0.element.child("DataSet").next_sibling().attribute("name").value(), "DS2");

    // This logical node has no set to line up with, so the new one must become its first child.
    auto& ggio = tree[0].children[0].children[3];
    config->dataset.create_dataset(ggio, "DS3");
    EXPECT_STREQ(ggio.element.first_child().name(), "DataSet");
    // An empty name is refused with an empty result.
    EXPECT_FALSE(config->dataset.create_dataset(ggio, ""));
}

// Rename and delete treat references differently. A rename also rewrites datSet in the blocks that
// use the set, so two references are found under the new name; a deletion leaves those attributes
// as they are.
TEST(DatasetDocument, RenameFollowsReferencesDeleteLeavesThem) {
    auto config = test::load_fixture("dataset_relay.cid");
    DatasetRecord ds = config->dataset.get_dataset_tree()[0].children[0].children[0].children[0];
    config->dataset.rename_dataset(ds, "Events");
    const auto refs = config->dataset.find_dataset_references(ds.element);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].type, ControlBlockKind::report_control);
    EXPECT_EQ(refs[0].name, "rcbA");
    EXPECT_EQ(refs[1].type, ControlBlockKind::gse_control);
    // The parent has to be fetched before the deletion, because the data set's own node is no
    // longer usable afterwards.
    pugi::xml_node ln = ds.element.parent();
    config->dataset.delete_dataset(ds);
    EXPECT_EQ(config->dataset.count_datasets(), 0);
    int still_named = 0;
    for (pugi::xml_node cb : ln.children())
        if (std::string_view(cb.attribute("datSet").value()) == "Events") ++still_named;
    EXPECT_EQ(still_named, 2);
}

// The member list in the record replaces the FCDA children of the element. Empty fields are left
// out, so the LLN0 member has no lnInst, prefix or daName. Attributes follow a fixed order with
// daName last, which the string comparison checks.
TEST(DatasetDocument, SyncWritesTheCanonicalMemberForm) {
    auto config = test::load_fixture("dataset_relay.cid");
    DatasetRecord ds = config->dataset.get_dataset_tree()[0].children[0].children[0].children[0];
    ds.fcda = {FcdaRecord{.ldInst = "LD0", .prefix = "GSBI", .lnClass = "GGIO", .lnInst = "1", .doName = "Ind1",
                          .daName = "subVal", .fc = "SV"},
               FcdaRecord{.ldInst = "LD0", .lnClass = "LLN0", .doName = "Mod", .fc = "ST"}};
    config->dataset.sync_dataset_fcda(ds);
    std::vector<Strings> written;
    for (pugi::xml_node f : ds.element.children()) {
        Strings attrs;
        for (pugi::xml_attribute a : f.attributes()) attrs.push_back(std::string(a.name()) + "=" + a.value());
        written.push_back(attrs);
    }
    EXPECT_EQ(written, (std::vector<Strings>{
                           {"doName=Ind1", "fc=SV", "ldInst=LD0", "lnClass=GGIO", "lnInst=1", "prefix=GSBI", "daName=subVal"},
                           {"doName=Mod", "fc=ST", "ldInst=LD0", "lnClass=LLN0"}}));
}

// The fixture begins with one data set, so adding D2 to D4 reaches the maximum of 4 and the next
// creation is refused.
TEST(DatasetDocument, LimitsFromServices) {
    auto config = test::load_fixture("dataset_relay.cid");
    auto [allowed, limits] = config->dataset.can_create_dataset();
    EXPECT_TRUE(allowed);
    EXPECT_EQ(limits.max, 4);
    EXPECT_EQ(limits.maxAttributes, 50);
    pugi::xml_node ln0 = config->dataset.get_dataset_tree()[0].children[0].children[0].element;
    for (const char* name : {"D2", "D3", "D4"}) config->dataset.create_dataset(ln0, name);
    EXPECT_FALSE(config->dataset.can_create_dataset().first);

    // A document with no declared limit reports a maximum of 0 and still allows creation, so 0
    // must not be read as "none permitted".
    auto bare = Iec61850Config::from_bytes("<SCL><IED name=\"X\"/></SCL>");
    EXPECT_TRUE(bare->dataset.can_create_dataset().first);
    EXPECT_EQ(bare->dataset.get_conf_dataset_limits().max, 0);
}

// Spaces around the name are ignored. The two long values sit on either side of the length limit:
// 33 characters fail and 32 pass.
TEST(DatasetNames, Rules) {
    struct Case {
        const char* value;
        bool ok;
        const char* message;
    } cases[] = {
        {"  DS_1  ", true, ""},
        {"", false, "DataSet name не може бути порожнім"},
        {"1DS", false, "DataSet name: перший символ літера, далі літери, цифри або _"},
        {"D-S", false, "DataSet name: перший символ літера, далі літери, цифри або _"},
        {"A23456789012345678901234567890123", false, "DataSet name: максимум 32 символи"},
        {"A2345678901234567890123456789012", true, ""},
    };
    for (const Case& c : cases) {
        const ValidationResult r = validate_dataset_name(c.value);
        EXPECT_EQ(r.ok, c.ok) << c.value;
        EXPECT_EQ(r.message, c.message) << c.value;
    }
}

}  // namespace
}  // namespace kvx::scl
