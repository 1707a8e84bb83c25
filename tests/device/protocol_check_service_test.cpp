/*
 * Checks how the protocols configured on a device are worked out from its two version strings and
 * its list of file names, with no device involved. check() turns that input into a decision
 * holding one state per protocol, the active ones and the error texts. build_change_plan() then
 * takes the decision and a wanted protocol and lists the deletions and renames that lead there.
 * Two optional inputs change the outcome: protocols already known to have a bad configuration, and
 * required files that replace the built-in ones.
 */
#include <gtest/gtest.h>

#include "kvx/device/protocol_check_service.hpp"

namespace kvx {
namespace {

// Throws on an unknown key instead of following a null pointer. The reference points into the
// decision, so d has to outlive it.
const ProtocolState& state_of(const ProtocolDecision& d, const std::string& key) {
    const ProtocolState* s = find_in(d.protocol_states, key);
    if (!s) throw std::runtime_error("no state " + key);
    return *s;
}

TEST(ProtocolCheckService, SupportFollowsTheCommunicationUnit) {
    ProtocolCheckService low("0E0D0203", "0E0D0100", {});
    // The number is the third hex pair of the communication unit version: 0E0D0100 gives 1. At 1
    // only IEC 61850 is supported; the next test shows IEC 104 joining at 2, with DNP3 still
    // unsupported.
    EXPECT_EQ(low.get_cu_third_number(), 1);
    EXPECT_TRUE(low.is_protocol_supported("iec61850"));
    EXPECT_FALSE(low.is_protocol_supported("iec104"));
    EXPECT_FALSE(low.is_protocol_supported("dnp3"));
    EXPECT_EQ(ProtocolCheckService("0E0D0203", "0e0d0200", {}).get_cu_third_number(), 2);
    // Empty, too short, and not hex in the pair that matters. The constructor accepts all three;
    // the error comes only when the version is used.
    for (const char* bad : {"", "0E0D0", "0E0DZZ00"}) {
        ProtocolCheckService s("0E0D0203", bad, {});
        EXPECT_THROW(s.check(), std::runtime_error) << bad;
    }
    try {
        ProtocolCheckService("0E0D0203", "12", {}).get_cu_third_number();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid communication unit version: 12");
    }
}

TEST(ProtocolCheckService, SixtyEightFiftyActiveHundredFourDisabled) {
    // The lower-case init.cid must still count; the plan below names it in upper case. The .100
    // file is the disabled form of the .104 file.
    ProtocolCheckService s("0E0D0203", "0E0D0200", {"init.cid", "0E0D0200.100", "0E0D0200.DAT"});
    auto d = s.check();
    EXPECT_EQ(d.active_found, std::vector<std::string>{"iec61850"});
    EXPECT_EQ(d.keep_active, "iec61850");
    EXPECT_TRUE(d.errors.empty());
    EXPECT_TRUE(state_of(d, "iec61850").configured);
    EXPECT_TRUE(state_of(d, "iec104").configured);
    EXPECT_FALSE(state_of(d, "iec104").enabled);
    EXPECT_EQ(state_of(d, "dnp3").reason, "not_supported");
    auto plan = s.build_change_plan(d, "iec104");
    // A step is {delete, from, to}. The active protocol is switched off before the wanted one is
    // switched on. The four requests after this give an empty plan: already active, empty,
    // unsupported and unknown.
    EXPECT_EQ(plan, (std::vector<ChangeStep>{{false, "INIT.CID", "INIT.CI0"}, {false, "0E0D0200.100", "0E0D0200.104"}}));
    EXPECT_TRUE(s.build_change_plan(d, "iec61850").empty());
    EXPECT_TRUE(s.build_change_plan(d, "").empty());
    EXPECT_TRUE(s.build_change_plan(d, "dnp3").empty());
    EXPECT_TRUE(s.build_change_plan(d, "modbus").empty());
}

TEST(ProtocolCheckService, RequiredFilesFromThePlugInReplaceTheDefault) {
    ProtocolCheckService s("0E0D0203", "0E0D0200", {"INIT.CID", "0E0D0200.104"}, {},
                           {{"iec61850", {"a.icd", "B.DAT"}}});
    auto d = s.check();
    EXPECT_EQ(state_of(d, "iec61850").reason, "missing_required_files");
    EXPECT_EQ(state_of(d, "iec61850").error, "IEC 61850: missing required files: A.ICD, B.DAT");
    EXPECT_TRUE(state_of(d, "iec61850").enabled);
    // A protocol with missing required files still counts as active. That makes two, so there is
    // no single one to keep.
    EXPECT_EQ(d.active_found, (std::vector<std::string>{"iec61850", "iec104"}));
    EXPECT_FALSE(d.keep_active.has_value());
}

TEST(ProtocolCheckService, BothEnabledAndDisabledDeletesFirst) {
    ProtocolCheckService s("0E0D0203", "0E0D0200", {"INIT.CID", "INIT.CI0", "0E0D0200.100"});
    auto d = s.check();
    EXPECT_EQ(state_of(d, "iec61850").reason, "both_enabled_and_disabled");
    EXPECT_EQ(state_of(d, "iec61850").error, "IEC 61850: both enabled and disabled files found: INIT.CI0, INIT.CID");
    auto plan = s.build_change_plan(d, "iec104");
    // INIT.CI0 already exists, so INIT.CID cannot be renamed to it and is deleted instead.
    EXPECT_EQ(plan, (std::vector<ChangeStep>{{true, "INIT.CID", ""}, {false, "0E0D0200.100", "0E0D0200.104"}}));
    // Selecting the protocol itself removes its disabled file instead.
    EXPECT_EQ(s.build_change_plan(d, "iec61850"), (std::vector<ChangeStep>{{true, "INIT.CI0", ""}}));
}

TEST(ProtocolCheckService, DisabledFileWithMissingRequiredStillConfigured) {
    ProtocolCheckService s("0E0D0203", "0E0D0200", {"INIT.CI0"});
    auto d = s.check();
    const auto& st = state_of(d, "iec61850");
    EXPECT_TRUE(st.configured);
    EXPECT_FALSE(st.enabled);
    // The required .DAT file is missing, but for a disabled protocol that is no error.
    EXPECT_FALSE(st.reason.has_value());
    ASSERT_FALSE(d.errors.empty());
    EXPECT_EQ(d.errors.back(), "No enabled protocol found. Restore the device.");
    EXPECT_EQ(state_of(d, "iec104").error, "IEC 104: protocol is not configured");
    EXPECT_FALSE(d.keep_active.has_value());
}

TEST(ProtocolCheckService, BadConfigurationCountsAsActive) {
    ProtocolCheckService s("0E0D0203", "0E0D0200", {"0E0D0200.104"}, {"iec61850"});
    auto d = s.check();
    EXPECT_EQ(state_of(d, "iec61850").reason, "bad_configuration");
    // IEC 61850 has no file in the list; being named as badly configured is enough to make it
    // active.
    EXPECT_EQ(d.active_found, (std::vector<std::string>{"iec61850", "iec104"}));
    EXPECT_EQ(d.errors.front(), "IEC 61850: bad configuration");
}

TEST(ProtocolCheckService, RulesUseTheVersionPrefix) {
    ProtocolCheckService s("0e0d02ff", "0E0D0200", {});
    auto rules = s.make_protocol_rules();
    // File names are built from the first three version pairs in upper case plus 00: 0e0d02ff
    // gives 0E0D0200.
    EXPECT_EQ(find_in(rules, "iec104")->enabled_files, std::vector<std::string>{"0E0D0200.104"});
    EXPECT_EQ(find_in(rules, "dnp3")->disabled_files, std::vector<std::string>{"0E0D0200.DN0"});
    EXPECT_EQ(find_in(rules, "iec61850")->required_files, std::vector<std::string>{"0E0D0200.DAT"});
    EXPECT_EQ(rules[0].first, "iec61850");
    EXPECT_EQ(rules[2].first, "dnp3");
}

}  // namespace
}  // namespace kvx
