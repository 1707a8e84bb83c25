// The live checks of the settings view: ranges of FIELD_RULES and the
// relations of the APCI link parameters.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kvx/iec104/setting_checks.hpp"

namespace kvx {
namespace {

using S = FieldState;

// Builds the six link parameters under their normalised keys, in the form check_apci expects.
SettingTexts apci(const char* t0, const char* t1, const char* t2, const char* t3, const char* k, const char* w) {
    return {{"t0", t0}, {"t1", t1}, {"t2", t2}, {"t3", t3}, {"k", k}, {"w", w}};
}

// Blanks around the key go, then the prefix "tout" or "par", and the rest becomes lower case: "
// toutT0 " gives "t0" and "parK" gives "k". Other keys are only lowered.
TEST(SettingChecks, KeysAreNormalised) {
    EXPECT_EQ(normalise_setting_key(" toutT0 "), "t0");
    EXPECT_EQ(normalise_setting_key("parK"), "k");
    EXPECT_EQ(normalise_setting_key("parW"), "w");
    EXPECT_EQ(normalise_setting_key("sizeOfTypeId"), "sizeoftypeid");
    EXPECT_EQ(normalise_setting_key("tgroup01"), "tgroup01");
}

TEST(SettingChecks, ApciRelations) {
    struct Case {
        const char* what;
        SettingTexts texts;
        // Lists just the exceptions; a field not named here must come out normal, which also
        // catches errors spilling over to neighbours.
        std::map<std::string, S> expected;  // the fields that are not normal
    } cases[] = {
        {"generator defaults", apci("30", "15", "10", "30", "12", "8"), {}},
        {"w above 2/3 k", apci("30", "15", "10", "30", "12", "9"), {{"w", S::warning}}},
        {"w above k", apci("30", "15", "10", "30", "12", "13"), {{"w", S::error}, {"k", S::error}}},
        {"t2 not below t1", apci("30", "10", "10", "30", "12", "8"), {{"t1", S::error}, {"t2", S::error}}},
        {"t1 not below t3", apci("30", "15", "10", "15", "12", "8"),
         {{"t1", S::error}, {"t3", S::error}}},
        {"t0 below t1", apci("14", "15", "10", "30", "12", "8"), {{"t0", S::warning}}},
        {"t3 below 2 t1", apci("30", "15", "10", "29", "12", "8"), {{"t3", S::warning}}},
        {"zero", apci("0", "15", "10", "30", "12", "8"), {{"t0", S::error}}},
        {"blanks around are no matter", apci(" 30 ", "15", "10", "30", "12", "8"), {}},
        // One unreadable field: the relations are not looked at, the others stay normal.
        {"sign", apci("30", "-15", "10", "30", "12", "13"), {{"t1", S::error}}},
        {"empty", apci("30", "15", "", "30", "12", "8"), {{"t2", S::error}}},
        {"fraction", apci("30", "15", "10", "30", "1.5", "8"), {{"k", S::error}}},
    };
    // The numbers sit at the edges: with k = 12, two thirds are 8, so w = 8 passes, 9 warns and 13
    // is an error in both fields. With t1 = 15, t3 = 30 passes and 29 warns. The "sign" case also
    // has w above k, yet only the unreadable t1 is reported.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto states = check_apci(c.texts);
        // A complete set gives a state for each of its six fields, normal ones included.
        ASSERT_EQ(states.size(), 6u);
        for (const auto& [key, state] : states) {
            const auto it = c.expected.find(key);
            EXPECT_EQ(state, it == c.expected.end() ? S::normal : it->second) << key;
        }
    }
    SettingTexts five = apci("30", "15", "10", "30", "12", "8");
    // With one field missing the result is empty, which is different from six normal states.
    five.erase("w");
    EXPECT_TRUE(check_apci(five).empty()) << "without all six fields there is no APCI check";
}

TEST(SettingChecks, Ranges) {
    // Pairs such as 249 and 250 hold the last allowed value and the first refused one. "1e3" would
    // be in range but is not written in plain digits, and the twenty nines exceed 64 bits, so they
    // must fail without wrapping round.
    struct Case {
        const char* key;
        const char* text;
        S expected;
    } cases[] = {
        {"sizeofcot", "2", S::normal},          {"sizeofcot", "3", S::error},
        {"maxsizeofasdu", "249", S::normal},    {"maxsizeofasdu", "250", S::error},
        {"originatoraddress", "-1", S::error},  {"originatoraddress", "", S::error},
        {"addressofasdu", "65535", S::normal},  {"addressofasdu", "1e3", S::error},
        {"tgroup16", "100000", S::normal},      {"tgroup0", "100001", S::error},
        {"sizeofioa", " 3 ", S::normal},        {"sizeofioa", "99999999999999999999", S::error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        // enTime has no range rule, so it must be absent from the result and not be reported as
        // normal.
        const auto states = check_settings({{c.key, c.text}, {"enTime", "1"}});
        ASSERT_EQ(states.size(), 1u) << "only fields with a rule are checked";
        EXPECT_EQ(states.at(c.key), c.expected);
    }
}

}  // namespace
}  // namespace kvx
