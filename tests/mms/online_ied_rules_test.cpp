// The rules that turn a server's lists into the runtime record: IED name,
// LD instances, LN name splitting, member references, inferred types and
// CDCs, destination address texts.
#include <gtest/gtest.h>

#include "kvx/mms/online_ied_rules.hpp"

namespace kvx::mms {
namespace {

// Names that share a prefix give that prefix, and a server whose names yield none falls back to an
// IED name built from its address. The second argument therefore shows only in the PROT and
// empty-list cases, as IED_ plus the address with its dots turned to underscores.
TEST(OnlineIedRules, IedNameFromLogicalDeviceNames) {
    struct Case {
        std::vector<std::string> lds;
        std::string ied;
    };
    // The first case keeps LD in the common prefix because only the last digit differs. A lone LD0
    // gives an empty name, not the address fallback. Two equal names do not count as one long
    // prefix: the LD0 ending still comes off, leaving Relay_A_. The dot shared by the Bay-1 names
    // is dropped from the end.
    for (const Case& c : {Case{{"IED1LD0", "IED1LD1"}, "IED1LD"}, Case{{"LD0"}, ""},
                          Case{{"PROT"}, "IED_192_168_0_10"}, Case{{}, "IED_192_168_0_10"},
                          Case{{"TEMPLATELD0", "TEMPLATEPROT", "TEMPLATEMEAS"}, "TEMPLATE"},
                          Case{{"Relay_A_LD0", "Relay_A_LD0"}, "Relay_A_"},
                          Case{{"Bay-1.CTRL", "Bay-1.PROT"}, "Bay-1"}}) {
        SCOPED_TRACE(c.ied);
        EXPECT_EQ(detect_ied_name(c.lds, "192.168.0.10"), c.ied);
    }
    // The IED name is cut from the front of the LD name, so IED1LD0 less IED1LD leaves 0. A name
    // that does not start with it stays whole.
    EXPECT_EQ(normalise_ld_name("IED1LD0", "IED1LD"), "0");
    EXPECT_EQ(normalise_ld_name("OTHER", "IED1LD"), "OTHER");
}

TEST(OnlineIedRules, LnNamesSplitAsIec61850BuildsThem) {
    struct Case {
        const char* name;
        LnNameParts parts;
    };
    // Trailing digits are the instance, the four letters before them the class, and the rest the
    // prefix: Q0XCBR1 splits into Q0, XCBR and 1. LLN0 is the exception, as its 0 belongs to the
    // class. With fewer than four letters, as in AB1, all of them become the class.
    for (const Case& c : {Case{"LLN0", {"", "LLN0", ""}}, Case{"GGIO1", {"", "GGIO", "1"}},
                          Case{"Q0XCBR1", {"Q0", "XCBR", "1"}}, Case{"Q0CSWI1", {"Q0", "CSWI", "1"}},
                          Case{"CSWI1", {"", "CSWI", "1"}}, Case{"MMXU12", {"", "MMXU", "12"}},
                          Case{"PhsPTOC3", {"Phs", "PTOC", "3"}}, Case{"LPHD1", {"", "LPHD", "1"}},
                          Case{"XCBR", {"", "XCBR", ""}}, Case{"AB1", {"", "AB", "1"}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split_ln_name(c.name), c.parts);
    }
}

TEST(OnlineIedRules, MemberReferences) {
    // A reference to a whole data object under ST is completed to its stVal of type BOOLEAN, and
    // mms_ref carries the completed path while raw keeps the text as given.
    auto e = parse_member_reference("IED1LD0/GGIO1.Ind1[ST]");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->doName, "Ind1");
    EXPECT_EQ(e->daName, "stVal");
    EXPECT_EQ(e->fc, "ST");
    EXPECT_EQ(e->bType, "BOOLEAN");
    EXPECT_EQ(e->lnClass, "GGIO");
    EXPECT_EQ(e->lnInst, "1");
    EXPECT_EQ(e->prefix, "");
    EXPECT_EQ(e->mms_ref, "IED1LD0/GGIO1.Ind1.stVal");
    EXPECT_EQ(e->raw, "IED1LD0/GGIO1.Ind1[ST]");

    e = parse_member_reference("IED1LD0/Q0XCBR1.Pos.stVal[ST]");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->prefix, "Q0");
    EXPECT_EQ(e->lnClass, "XCBR");
    EXPECT_EQ(e->lnInst, "1");

    // The first name after the LN is the data object and the remaining path stays together in
    // daName. The type stays empty where no rule infers one.
    e = parse_member_reference("IED1LD0/MMXU1.A.phsA.cVal.mag.f[MX]");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->doName, "A");
    EXPECT_EQ(e->daName, "phsA.cVal.mag.f");
    EXPECT_EQ(e->bType, "");

    // Under MX no attribute is filled in for a bare data object, so there is no complete path and
    // mms_ref stays empty too. The reference still parses.
    e = parse_member_reference("IED1LD0/GGIO1.AnIn1[MX]");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->daName, "");
    EXPECT_EQ(e->mms_ref, "");

    // The FC, the data object and the LD are each required: these three references lack one of
    // them in that order.
    EXPECT_FALSE(parse_member_reference("IED1LD0/GGIO1.Ind1"));
    EXPECT_FALSE(parse_member_reference("IED1LD0/GGIO1[ST]"));
    EXPECT_FALSE(parse_member_reference("GGIO1.Ind1[ST]"));

    EXPECT_EQ(member_reference({"LD", "GGIO1$ST$SPCSO1$stVal"}), "LD/GGIO1.SPCSO1.stVal[ST]");
    EXPECT_EQ(member_reference({"LD", "GGIO1$MX$AnIn1"}), "LD/GGIO1.AnIn1[MX]");
}

TEST(OnlineIedRules, DataDirectoryAndHints) {
    const std::vector<std::string> names{"GGIO1",
                                         "GGIO1$CF",
                                         "GGIO1$CF$SPCSO1",
                                         "GGIO1$CF$SPCSO1$ctlModel",
                                         "GGIO1$CO$SPCSO1",
                                         "GGIO1$CO$SPCSO1$Oper",
                                         "GGIO1$CO$SPCSO1$Oper$ctlVal",
                                         "GGIO1$ST$SPCSO1",
                                         "GGIO1$ST$SPCSO1$q",
                                         "GGIO1$ST$SPCSO1$stVal",
                                         "GGIO1$ST$SPCSO1$t",
                                         "GGIO1$ST$SPCSO10$stVal",
                                         "GGIO1$ST$Ind1$stVal"};
    // Deeper names collapse into their direct child, so Oper and Oper$ctlVal give one Oper[CO].
    // SPCSO10 must not pass as SPCSO1, which a plain prefix comparison would allow. The result
    // keeps the order of the name list.
    auto directory = data_directory_with_fc(names, "GGIO1", "SPCSO1");
    EXPECT_EQ(directory, (std::vector<std::string>{"ctlModel[CF]", "Oper[CO]", "q[ST]", "stVal[ST]", "t[ST]"}));
    std::vector<scl::RuntimeDaChild> children;
    for (const auto& d : directory) children.push_back(da_child_from_directory(d));
    EXPECT_EQ(children[2].bType, "Quality");
    EXPECT_EQ(children[3].bType, "BOOLEAN");
    EXPECT_EQ(cdc_hint(children), "SPC");
    // Dropping the first two children removes ctlModel and Oper. Without its control part the same
    // status data is hinted as SPS, no longer SPC.
    children.erase(children.begin(), children.begin() + 2);
    EXPECT_EQ(cdc_hint(children), "SPS");
    EXPECT_EQ(da_child_from_directory("plain").fc, "");
    // The data object path may itself be nested: its dots match the $ separators of the MMS names.
    EXPECT_EQ(data_directory_with_fc({"MMXU1$MX$A$phsA$cVal", "MMXU1$MX$A$phsA$q"}, "MMXU1", "A.phsA"),
              (std::vector<std::string>{"cVal[MX]", "q[MX]"}));
}

TEST(OnlineIedRules, DestinationAddressTexts) {
    // The explicit lengths matter: the address holds a zero octet, at which a plain C string would
    // end. Octets past the sixth are ignored.
    EXPECT_EQ(mac_address_text(std::string("\x01\x0c\xcd\x01\x00\x01", 6)), "01-0C-CD-01-00-01");
    EXPECT_EQ(mac_address_text(std::string("\x01\x0c\xcd\x01\x00\x01\x07", 7)), "01-0C-CD-01-00-01");
    EXPECT_EQ(mac_address_text(""), "");
    // The texts are upper-case hex padded to a minimum width, four digits for an APPID and three
    // for a VLAN id. Wider values are not cut, so 0x12345 keeps five digits.
    EXPECT_EQ(appid_text(0x1A2), "01A2");
    EXPECT_EQ(appid_text(0x12345), "12345");
    EXPECT_EQ(vlan_id_text(0), "000");
    EXPECT_EQ(vlan_id_text(0xABC), "ABC");
}

}  // namespace
}  // namespace kvx::mms
