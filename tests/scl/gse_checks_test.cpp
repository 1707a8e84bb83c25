// The one set of checks of a GOOSE address (GSE) that the GOOSE controls page,
// the access points page and the command line share, and the publishers a
// subscriber could not tell apart.
#include <gtest/gtest.h>

#include "kvx/scl/field_checks.hpp"
#include "kvx/scl/goose_publishers.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {
namespace {

// Text of a warning, not of an error: rows that expect it still have ok set to true. Messages are
// compared in full, so any change of wording has to be made here too.
const std::string multicast = "Для IEC 61850 GOOSE рекомендований multicast діапазон 01-0C-CD-01-xx-xx";
// Text of an error for an address that is not six hex pairs joined by hyphens; 01-0C-CD-01-00 has
// five pairs, and colons are refused as well.
const std::string mac_format = "MAC Address: формат XX-XX-XX-XX-XX-XX, hex 0-9/A-F";

// Each row is one key and value judged under one of the two rule sets. The sets agree on malformed
// values and differ on empty ones: an empty MAC is refused on the GOOSE page and accepted for an
// access point, while an empty VLAN-ID is the reverse. A station MAC or 01-0C-CD-04-00-01 is
// accepted with a warning. VLAN-ID is decimal, so 1f fails there although APPID takes hex. The
// 23-digit VLAN-ID must give the range message, so overflow may not be mistaken for a format
// error.
TEST(GseFieldChecks, OneRuleSetWhoseEditorsDifferOnlyInWhatMayStayEmpty) {
    struct Case {
        const char* key;
        const char* value;
        const GseFieldRules* rules;
        bool ok;
        bool warning;
        std::string message;
    } cases[] = {
        {"MAC-Address", "00-80-E1-01-02-03", &GOOSE_CONTROL_GSE_RULES, true, true, multicast},
        {"MAC-Address", "00-80-E1-01-02-03", &ACCESS_POINT_GSE_RULES, true, true, multicast},
        {"MAC-Address", " 01-0c-cd-01-00-01 ", &GOOSE_CONTROL_GSE_RULES, true, false, ""},
        {"MAC-Address", "01-0C-CD-04-00-01", &GOOSE_CONTROL_GSE_RULES, true, true, multicast},
        {"MAC-Address", "01-0C-CD-01-00", &GOOSE_CONTROL_GSE_RULES, false, false, mac_format},
        {"MAC-Address", "01:0C:CD:01:00:01", &ACCESS_POINT_GSE_RULES, false, false, mac_format},
        {"MAC-Address", "", &GOOSE_CONTROL_GSE_RULES, false, false, "MAC Address обов'язковий"},
        {"MAC-Address", "", &ACCESS_POINT_GSE_RULES, true, false, ""},
        {"APPID", "1A2F", &GOOSE_CONTROL_GSE_RULES, true, false, ""},
        {"APPID", "3ffe", &ACCESS_POINT_GSE_RULES, true, false, ""},
        {"APPID", "1A2G", &GOOSE_CONTROL_GSE_RULES, false, false, "APPID: тільки hex 0-9/A-F"},
        {"APPID", "10000", &GOOSE_CONTROL_GSE_RULES, false, false, "APPID: максимум 4 hex символи"},
        {"APPID", "", &GOOSE_CONTROL_GSE_RULES, false, false, "APPID обов'язковий"},
        {"APPID", "", &ACCESS_POINT_GSE_RULES, false, false, "APPID обов'язковий"},
        {"VLAN-PRIORITY", "7", &GOOSE_CONTROL_GSE_RULES, true, false, ""},
        {"VLAN-PRIORITY", "8", &GOOSE_CONTROL_GSE_RULES, false, false, "VLAN Priority: дозволено 0..7"},
        {"VLAN-PRIORITY", "8", &ACCESS_POINT_GSE_RULES, false, false, "VLAN Priority: дозволено 0..7"},
        {"VLAN-PRIORITY", "x", &GOOSE_CONTROL_GSE_RULES, false, false, "VLAN Priority: число 0..7"},
        {"VLAN-PRIORITY", "", &GOOSE_CONTROL_GSE_RULES, true, false, ""},
        {"VLAN-PRIORITY", "", &ACCESS_POINT_GSE_RULES, false, false, "VLAN Priority обов'язковий"},
        {"VLAN-ID", "4095", &GOOSE_CONTROL_GSE_RULES, true, false, ""},
        {"VLAN-ID", "000", &ACCESS_POINT_GSE_RULES, true, false, ""},
        {"VLAN-ID", "4096", &GOOSE_CONTROL_GSE_RULES, false, false, "VLAN ID: дозволено 0..4095"},
        {"VLAN-ID", "99999999999999999999999", &ACCESS_POINT_GSE_RULES, false, false, "VLAN ID: дозволено 0..4095"},
        {"VLAN-ID", "1f", &GOOSE_CONTROL_GSE_RULES, false, false, "VLAN ID: число 0..4095"},
        {"VLAN-ID", "", &GOOSE_CONTROL_GSE_RULES, true, false, ""},
        {"VLAN-ID", "", &ACCESS_POINT_GSE_RULES, false, false, "VLAN ID обов'язковий"},
        {"MinTime", "1a", &GOOSE_CONTROL_GSE_RULES, false, false, "MinTime: ціле число >= 0"},
        {"MaxTime", "4ms", &ACCESS_POINT_GSE_RULES, false, false, "MaxTime: ціле число >= 0"},
        {"MinTime", "", &GOOSE_CONTROL_GSE_RULES, true, false, ""},
        {"MaxTime", "", &ACCESS_POINT_GSE_RULES, false, false, "MaxTime обов'язковий"},
        {"Other", "anything", &ACCESS_POINT_GSE_RULES, true, false, ""},
    };
    for (const Case& c : cases) {
        // The trace names the failing row. The rule set is recognised by its address, so rows have
        // to point at the shared rule objects and not at copies.
        SCOPED_TRACE(std::string(c.key) + " '" + c.value + "'" +
                     (c.rules == &GOOSE_CONTROL_GSE_RULES ? " GOOSE page" : " access points page"));
        const ValidationResult r = validate_gse_setting(c.key, c.value, *c.rules);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.warning, c.warning);
        // Compared for accepted rows too, which must carry an empty message unless they warn.
        EXPECT_EQ(r.message, c.message);
    }
}

// The results are computed while the table is being built, and the loop only compares them. The
// time rows show that values are compared as numbers: 0010 is greater than 9 and 9 is less than
// 10, while a text comparison would get both wrong. With an empty optional MinTime there is no
// pair to compare, so the row passes.
TEST(GseFieldChecks, TimePairAndTheDeviceOwnMac) {
    struct Case {
        ValidationResult result;
        bool ok;
        std::string message;
    } cases[] = {
        {validate_min_max_time("10", "5", Presence::optional), false, "MinTime не може бути більше MaxTime"},
        {validate_min_max_time("0010", "9", Presence::required), false, "MinTime не може бути більше MaxTime"},
        {validate_min_max_time("9", "10", Presence::required), true, ""},
        {validate_min_max_time("", "5", Presence::optional), true, ""},
        {validate_min_max_time("", "5", Presence::required), false, "MinTime обов'язковий"},
        {validate_min_max_time("4", "x", Presence::optional), false, "MaxTime: ціле число >= 0"},
        // The access point's own MAC is a station address: no multicast hint.
        {validate_mac("00-80-e1-01-1a-2b", Presence::optional), true, ""},
        {validate_mac("", Presence::optional), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.result.ok, c.ok);
        // No row may warn, including the station MAC 00-80-e1-01-1a-2b, which does get a warning
        // when it is checked as a GSE address.
        EXPECT_FALSE(c.result.warning);
        EXPECT_EQ(c.result.message, c.message);
    }
}

// Normalizing only trims and upper-cases: 3ffe becomes 3FFE, and no padding or reformatting is
// expected.
TEST(GseFieldChecks, WrittenFormIsTrimmedWithHexUpperCased) {
    EXPECT_EQ(normalize_gse_setting("MAC-Address", " 01-0c-cd-01-1a-2f "), "01-0C-CD-01-1A-2F");
    EXPECT_EQ(normalize_gse_setting("APPID", "3ffe "), "3FFE");
    EXPECT_EQ(normalize_gse_setting("MinTime", " 4 "), "4");
    EXPECT_TRUE(is_gse_setting_key("VLAN-ID"));
    // The spelling counts: APPID is an address parameter, while appID is the attribute of
    // GSEControl that carries the GoID.
    EXPECT_FALSE(is_gse_setting_key("appID"));
}

// Two devices made from one template (DEVA local, DEVB imported) and a third
// with its own address; DEVB's second block repeats DEVA's GoID.
constexpr const char* SUBSTATION = R"(<?xml version="1.0" encoding="UTF-8"?>
<SCL xmlns="http://www.iec.ch/61850/2003/SCL">
  <Communication><SubNetwork name="NET">
    <ConnectedAP iedName="DEVA" apName="S1">
      <GSE ldInst="LD0" cbName="gcb1"><Address><P type="MAC-Address">01-0C-CD-01-00-01</P><P type="APPID">0001</P></Address></GSE>
      <GSE ldInst="LD0" cbName="gcb2"><Address><P type="MAC-Address">01-0C-CD-01-00-09</P><P type="APPID">0009</P></Address></GSE>
    </ConnectedAP>
    <ConnectedAP iedName="DEVB" apName="S1">
      <GSE ldInst="LD0" cbName="gcb1"><Address><P type="MAC-Address">01-0c-cd-01-00-01</P><P type="APPID">1</P></Address></GSE>
    </ConnectedAP>
    <ConnectedAP iedName="DEVC" apName="S1">
      <GSE ldInst="LD0" cbName="gcb1"><Address><P type="MAC-Address">01-0C-CD-01-00-01</P><P type="APPID">0002</P></Address></GSE>
    </ConnectedAP>
  </SubNetwork></Communication>
  <IED name="DEVA"><AccessPoint name="S1"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="">
    <GSEControl appID="DEVALD0/LLN0.gcb1" name="gcb1"/><GSEControl appID="SHARED" name="gcb2"/>
  </LN0></LDevice></Server></AccessPoint></IED>
  <IED name="DEVB"><AccessPoint name="S1"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="">
    <GSEControl appID="DEVBLD0/LLN0.gcb1" name="gcb1"/><GSEControl appID="SHARED" name="gcb3"/>
  </LN0></LDevice></Server></AccessPoint></IED>
  <IED name="DEVC"><AccessPoint name="S1"><Server><LDevice inst="LD0"><LN0 lnClass="LLN0" inst="">
    <GSEControl name="gcb1"/>
  </LN0></LDevice></Server></AccessPoint></IED>
</SCL>)";

// Keeps the order of the publishers, so comparisons also check that they are listed in document
// order.
std::vector<std::string> references(const GooseClash& clash) {
    std::vector<std::string> out;
    for (const GoosePublisher& p : clash.publishers) out.push_back(p.reference());
    return out;
}

TEST(GoosePublishers, EveryIedsBlocksWithTheirOwnAddresses) {
    auto config = Iec61850Config::from_bytes(SUBSTATION);
    const std::vector<GoosePublisher> all = goose_publishers(*config);
    // Two blocks in DEVA, two in DEVB and one in DEVC. The indexes below rely on the order of the
    // IED elements and of the blocks within each, so DEVB starts at 2 and DEVC is at 4.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[2].reference(), "DEVB/LD0/gcb1");
    // The document has this MAC in lower case, and the publisher list gives it in upper case. The
    // APPID on the next line stays as written, 1 and not 0001.
    EXPECT_EQ(all[2].mac, "01-0C-CD-01-00-01");
    EXPECT_EQ(all[2].appid, "1");
    EXPECT_EQ(all[3].mac, "") << "DEVB/gcb3 has no GSE";
    EXPECT_EQ(all[4].go_id, "DEVCLD0/LLN0$GO$gcb1") << "no appID: the block reference is sent";
}

TEST(GoosePublishers, SameAddressAndSameGoIdAreFound) {
    auto config = Iec61850Config::from_bytes(SUBSTATION);
    const std::vector<GooseClash> clashes = find_goose_clashes(*config);
    // Exactly two, with the address clash before the GoID clash. The two gcb1 blocks of DEVA and
    // DEVB share an address but have different GoIDs, so they count once.
    ASSERT_EQ(clashes.size(), 2u);
    EXPECT_EQ(clashes[0].kind, GooseClashKind::address);
    // DEVA writes the APPID as 0001 and DEVB as 1. They match because they are equal as numbers,
    // and the reported value uses the four-digit form.
    EXPECT_EQ(clashes[0].value, "01-0C-CD-01-00-01 0001");
    EXPECT_EQ(references(clashes[0]), (std::vector<std::string>{"DEVA/LD0/gcb1", "DEVB/LD0/gcb1"}))
        << "DEVC shares the MAC but not the APPID";
    EXPECT_EQ(clashes[1].kind, GooseClashKind::go_id);
    EXPECT_EQ(clashes[1].value, "SHARED");
    // These two are linked by GoID alone: gcb2 has an address of its own and gcb3 has none, and a
    // missing address is not reported as a clash.
    EXPECT_EQ(references(clashes[1]), (std::vector<std::string>{"DEVA/LD0/gcb2", "DEVB/LD0/gcb3"}));

    // Giving DEVB its own APPID and GoID leaves nothing to warn about.
    GooseRecord b1 = config->goose.read_goose(config->root().find_child_by_attribute("IED", "name", "DEVB")
                                                  .first_element_by_path("AccessPoint/Server/LDevice/LN0/GSEControl"));
    pugi::xml_node appid = config->root()
                               .first_element_by_path("Communication/SubNetwork")
                               .find_child_by_attribute("ConnectedAP", "iedName", "DEVB")
                               .first_element_by_path("GSE/Address")
                               .find_child_by_attribute("P", "type", "APPID");
    // pugixml nodes are handles into the document, so this edits config directly. The value must
    // also differ from 0002, because DEVC uses that one with the same MAC and a new address clash
    // would appear.
    appid.text().set("0003");
    // The two GSEControl elements are adjacent, so the next sibling is gcb3, the block that
    // repeats SHARED.
    pugi::xml_node b3 = b1.element.next_sibling();
    b3.attribute("appID").set_value("DEVBLD0/LLN0.gcb3");
    // The clashes are worked out from the document on each call, so the edits count without any
    // refresh. Both had to be made: the APPID settles the address clash and the appID the GoID
    // clash.
    EXPECT_TRUE(find_goose_clashes(*config).empty());
}

}  // namespace
}  // namespace kvx::scl
