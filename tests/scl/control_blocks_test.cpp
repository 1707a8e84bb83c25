/*
 * Checks how ReportControl and GSEControl blocks are created, renamed, edited, counted and deleted
 * in an XML configuration, and how single field values are validated. The document tests load the
 * fixture afresh, walk its control tree down to a logical node or control record, hand that to the
 * report or goose manager, and then compare both the record's fields and the pugi node behind it.
 * For GOOSE the path goes on to the GSE entry, which is looked up by device instance and control
 * name and has to follow the control block through creation, rename and deletion. The FieldChecks
 * tests need no document and run tables of values through the free validation functions.
 */
#include <gtest/gtest.h>

#include "kvx/scl/goose_manager.hpp"
#include "kvx/scl/report_manager.hpp"
#include "scl2_test_util.hpp"

namespace kvx::scl {
namespace {

using Strings = std::vector<std::string>;
using namespace goose_checks;
using namespace report_checks;

// Document order is kept because the tests compare the order in which attributes were written, not
// just their presence.
Strings attribute_names(pugi::xml_node e) {
    Strings out;
    for (pugi::xml_attribute a : e.attributes()) out.push_back(a.name());
    return out;
}

// Keeps document order and repeated names, so an expectation such as two ReportControl entries in
// a row shows exactly where a new block was inserted.
Strings child_names(pugi::xml_node e) {
    Strings out;
    for (pugi::xml_node c : e.children()) out.push_back(c.name());
    return out;
}

// A lacking key gives "<missing>" instead of an empty string, so a test can tell an absent setting
// from one that is present but empty.
std::string setting(const GseSettings& s, const std::string& key) {
    for (const auto& [k, v] : s)
        if (k == key) return v;
    return "<missing>";
}

// The fixture's LLN0 starts with one report, so the second ReportControl in the child list is the
// new one. It has to land directly after its sibling and ahead of DOI, even though GSEControl
// stands behind DOI in this file.
TEST(ReportControls, CreateGoesAfterReportsBeforeDoiWithDefaults) {
    auto config = test::load_fixture("dataset_relay.cid");
    ReportTree tree = config->report.get_report_control_tree();
    // The index path goes from the IED to its first logical device and then to that device's first
    // logical node, whose children are its report records.
    auto& ln0 = tree[0].children[0].children[0];
    ASSERT_EQ(ln0.children.size(), 1u);
    EXPECT_EQ(ln0.children[0].trgOps, (AttributeList{{"dchg", "true"}}));
    auto rc = config->report.create_report_control(ln0, "rcbNew");
    ASSERT_TRUE(rc);
    EXPECT_EQ(child_names(ln0.element), (Strings{"DataSet", "ReportControl", "ReportControl", "DOI", "GSEControl"}));
    EXPECT_EQ(attribute_names(rc->element),
              (Strings{"name", "confRev", "rptID", "bufTime", "intgPd", "buffered"}));
    EXPECT_EQ(child_names(rc->element), (Strings{"TrgOps", "OptFields", "RptEnabled"}));
    // The report ID starts out as a copy of the block's name.
    EXPECT_EQ(rc->rptID, "rcbNew");
    EXPECT_EQ(rc->optFields, (AttributeList{{"dataSet", "true"}, {"entryID", "true"}, {"timeStamp", "true"}}));
    EXPECT_EQ(rc->rptEnabled, (AttributeList{{"max", "2"}}));

    // Renaming changes the name attribute alone: rptID keeps "rcbNew". The GOOSE rename further
    // down behaves differently, as it can rewrite appID too.
    config->report.rename_report_control(*rc, "rcbRenamed");
    EXPECT_STREQ(rc->element.attribute("name").value(), "rcbRenamed");
    EXPECT_STREQ(rc->element.attribute("rptID").value(), "rcbNew");
}

TEST(ReportControls, AttributeEdits) {
    auto config = test::load_fixture("dataset_relay.cid");
    // The record is copied out of a temporary tree that is gone after this statement. It stays
    // usable because its element is a handle to a node in the loaded document, not a part of the
    // tree.
    ReportRecord rc = config->report.get_report_control_tree()[0].children[0].children[0].children[0];
    config->report.set_report_control_attr(rc, "desc", "events");
    EXPECT_STREQ(rc.element.attribute("desc").value(), "events");
    // An empty value means removal: the attribute disappears from the XML rather than staying as
    // desc="", and the record's field is emptied with it.
    config->report.set_report_control_attr(rc, "desc", "");
    EXPECT_FALSE(rc.element.attribute("desc"));
    EXPECT_EQ(rc.desc, "");

    // The child is addressed by element name, and the record has to hold a valid handle to it
    // afterwards. Its place behind OptFields is checked because the order of children matters in
    // this format.
    config->report.set_report_child_attr(rc, "RptEnabled", "max", "5");
    ASSERT_TRUE(rc.rptEnabled_element);
    EXPECT_EQ(child_names(rc.element), (Strings{"TrgOps", "OptFields", "RptEnabled"}));
    EXPECT_EQ(rc.rptEnabled, (AttributeList{{"max", "5"}}));
    // Since max was the single attribute here, clearing it leaves the record's attribute list
    // empty as well.
    config->report.set_report_child_attr(rc, "RptEnabled", "max", "");
    EXPECT_FALSE(rc.rptEnabled_element.attribute("max"));
    EXPECT_TRUE(rc.rptEnabled.empty());
    // The edit merges into what is there: seqNum keeps its value, and "false" is stored as text,
    // whereas an empty string would remove the attribute.
    config->report.set_report_child_attr(rc, "OptFields", "dataRef", "false");
    EXPECT_EQ(rc.optFields, (AttributeList{{"seqNum", "true"}, {"dataRef", "false"}}));

    config->report.delete_report_control(rc);
    EXPECT_EQ(config->report.count_report_controls(), 0);
}

// The limit of 3 is spread over three logical nodes. The fixture's own report plus r2 makes 2, so
// another is allowed; r3 makes 3 and creation is refused. A count per logical node would stay at 1
// and miss this.
TEST(ReportControls, LimitCountsEveryBlockOfTheLocalIed) {
    auto config = test::load_fixture("dataset_relay.cid");
    auto tree = config->report.get_report_control_tree();
    EXPECT_EQ(config->report.get_conf_report_control_limits().max, 3);
    config->report.create_report_control(tree[0].children[0].children[1].element, "r2");
    EXPECT_TRUE(config->report.can_create_report_control().first);
    config->report.create_report_control(tree[0].children[0].children[2].element, "r3");
    EXPECT_FALSE(config->report.can_create_report_control().first);
}

// Messages are compared in full, so changing a text means changing this table. Optional fields
// accept an empty string and required ones reject it with their own text, while spaces around a
// number are tolerated. For the RptEnabled maximum, "0" is a valid integer but below the range, so
// its message differs from that for "a".
TEST(ReportControls, FieldChecks) {
    struct Case {
        ValidationResult result;
        bool ok;
        const char* message;
    } cases[] = {
        {validate_report_name("rcb_1"), true, ""},
        {validate_report_name(""), false, "ReportControl name не може бути порожнім"},
        {validate_unsigned_int("", "Integrity Period"), true, ""},
        {validate_unsigned_int(" 5000 ", "Integrity Period"), true, ""},
        {validate_unsigned_int("-1", "Integrity Period"), false, "Integrity Period: тільки ціле число >= 0"},
        {validate_required_unsigned_int("", "Config Revision"), false, "Config Revision обов'язкове"},
        {validate_rpt_enabled_max(""), true, ""},
        {validate_rpt_enabled_max("1"), true, ""},
        {validate_rpt_enabled_max("0"), false, "RptEnabled max має бути >= 1"},
        {validate_rpt_enabled_max("a"), false, "RptEnabled max: тільки ціле число >= 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.ok, c.ok) << c.message;
        EXPECT_EQ(c.result.message, c.message);
    }
}

// Creating a control must also produce its GSE entry with address and timing defaults.
TEST(GooseControls, CreateWritesBlockAndGseWithSeededDefaults) {
    auto config = test::load_fixture("dataset_relay.cid");
    // Done before the creation because the default appID contains the IED name: DEV1A2B, LD0, "/",
    // LLN0, "." and gcbNew are joined into one string.
    config->rename_local_ied("DEV1A2B");
    config->goose.seed_random(7);
    auto expected = config->goose.next_default_appid_mac();
    // Seeding again with the same number rewinds the generator, so the creation below draws the
    // very pair stored in expected. A further draw between here and the creation would make the
    // two differ.
    config->goose.seed_random(7);
    GooseTree tree = config->goose.get_goose_control_tree();
    ASSERT_EQ(tree[0].children[0].children.size(), 1u);  // LN0 only
    auto gc = config->goose.create_goose_control(tree[0].children[0].children[0], "gcbNew");
    ASSERT_TRUE(gc);
    EXPECT_EQ(attribute_names(gc->element), (Strings{"appID", "confRev", "desc", "name"}));
    EXPECT_EQ(gc->appID, "DEV1A2BLD0/LLN0.gcbNew");
    pugi::xml_node gse = config->goose.find_connected_ap_gse("LD0", "gcbNew");
    ASSERT_TRUE(gse);
    EXPECT_STREQ(gse.attribute("ldInst").value(), "LD0");
    const GseSettings s = config->goose.get_connected_ap_gse_settings("LD0", "gcbNew");
    EXPECT_EQ(setting(s, "APPID"), expected.first);
    EXPECT_EQ(setting(s, "MAC-Address"), expected.second);
    // Offset 12 skips the fixed prefix "01-0C-CD-01-", leaving the last two bytes, which repeat
    // the APPID: 0042 would end in 00-42.
    EXPECT_EQ(setting(s, "MAC-Address").substr(12), expected.first.substr(0, 2) + "-" + expected.first.substr(2));
    EXPECT_EQ(setting(s, "VLAN-PRIORITY"), "4");
    EXPECT_EQ(setting(s, "VLAN-ID"), "000");
    EXPECT_EQ(setting(s, "MinTime"), "4");
    EXPECT_EQ(setting(s, "MaxTime"), "3000");
}

// Draws many values from one seed to check the bounds and the format. The upper bound 16382 is
// 0x3FFE, so four hex digits with leading zeros suffice, and the same digits must reappear as the
// end of the MAC address.
TEST(GooseControls, DefaultAppIdsStayInRange) {
    auto config = test::load_fixture("dataset_relay.cid");
    config->goose.seed_random(1);
    for (int i = 0; i < 2000; ++i) {
        const auto [appid, mac] = config->goose.next_default_appid_mac();
        const unsigned value = std::stoul(appid, nullptr, 16);
        ASSERT_EQ(appid.size(), 4u);
        ASSERT_GE(value, 1u);
        ASSERT_LE(value, 16382u);
        ASSERT_EQ(mac, "01-0C-CD-01-" + appid.substr(0, 2) + "-" + appid.substr(2));
    }
}

// Shows both outcomes for appID. The fixture's value is replaced by one built from the new name,
// but after it has been set to "Trips" the next rename leaves it alone.
TEST(GooseControls, RenameFollowsAppIdAndGse) {
    auto config = test::load_fixture("dataset_relay.cid");
    GooseRecord gc = config->goose.get_goose_control_tree()[0].children[0].children[0].children[0];
    config->goose.rename_goose_control(gc, "gcbTrip");
    EXPECT_EQ(gc.appID, "DEV1LD0/LLN0.gcbTrip");
    EXPECT_EQ(attribute_names(gc.element), (Strings{"appID", "confRev", "datSet", "name"}));
    // The GSE entry must be reachable under the new control name, otherwise the block would lose
    // its address; its desc is rewritten too.
    pugi::xml_node gse = config->goose.find_connected_ap_gse("LD0", "gcbTrip");
    ASSERT_TRUE(gse);
    EXPECT_STREQ(gse.attribute("desc").value(), "gcbTrip");

    config->goose.set_goose_control_attr(gc, "appID", "Trips");
    config->goose.rename_goose_control(gc, "gcbX");
    EXPECT_EQ(gc.appID, "Trips");
    // Deleting the control takes its GSE entry along, so no address stays behind for a block that
    // is gone.
    config->goose.delete_goose_control(gc);
    EXPECT_FALSE(config->goose.find_connected_ap_gse("LD0", "gcbX"));
    EXPECT_EQ(config->goose.count_goose_controls(), 0);
}

TEST(GooseControls, GseSettingsAndMissingGse) {
    auto config = test::load_fixture("dataset_relay.cid");
    // An unknown control still yields six entries with empty values, so a caller can show the same
    // rows whether or not a GSE exists.
    EXPECT_EQ(config->goose.get_connected_ap_gse_settings("LD0", "nope").size(), 6u);
    EXPECT_EQ(setting(config->goose.get_connected_ap_gse_settings("LD0", "nope"), "APPID"), "");
    config->goose.set_connected_ap_gse_setting("LD0", "gcbA", "MaxTime", "2000");
    pugi::xml_node max_time = config->goose.find_connected_ap_gse("LD0", "gcbA").child("MaxTime");
    EXPECT_EQ(attribute_names(max_time), (Strings{"multiplier", "unit"}));
    EXPECT_STREQ(max_time.text().get(), "2000");
    config->goose.set_connected_ap_gse_setting("LD0", "gcbA", "VLAN-ID", "005");
    EXPECT_EQ(setting(config->goose.get_connected_ap_gse_settings("LD0", "gcbA"), "VLAN-ID"), "005");

    GooseRecord gc = config->goose.get_goose_control_tree()[0].children[0].children[0].children[0];
    // Removes the address entry but keeps the control, the state that
    // create_missing_connected_ap_gse repairs using the record fetched just before.
    config->goose.delete_connected_ap_gse("LD0", "gcbA");
    pugi::xml_node created = config->goose.create_missing_connected_ap_gse(gc);
    ASSERT_TRUE(created);
    // A repeated call returns the same node, as pugi compares handles by identity; no second entry
    // is made.
    EXPECT_EQ(config->goose.create_missing_connected_ap_gse(gc), created);
    EXPECT_STREQ(created.attribute("ldInst").value(), "LD0");
    EXPECT_TRUE(config->goose.can_create_goose_control().first);
}

// Adds the warning flag to the comparison, which stays false for plain errors. The appID of 130
// characters is one over the limit, and "1.0" is refused because a decimal point does not belong
// in an integer.
TEST(GooseControls, FieldChecks) {
    struct Case {
        ValidationResult result;
        bool ok;
        bool warning;
        std::string message;
    } cases[] = {
        {validate_goose_name("gcb1"), true, false, ""},
        {validate_conf_rev(""), false, false, "confRev обов'язковий"},
        {validate_conf_rev("1.0"), false, false, "confRev: ціле число >= 0"},
        {validate_appid_text(std::string(130, 'x')), false, false, "GOOSE ID appID: максимум 129 символів"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.ok, c.ok) << c.message;
        EXPECT_EQ(c.result.warning, c.warning) << c.message;
        EXPECT_EQ(c.result.message, c.message);
    }
}

}  // namespace
}  // namespace kvx::scl
