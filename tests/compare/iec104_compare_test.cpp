// The ".104" compare over a table of small configurations, each with one kind
// of change against the same base; the expected difference tree is its text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kvx/compare/difference_text.hpp"
#include "kvx/compare/iec104_compare.hpp"
#include "kvx/iec104/iec104_config.hpp"

namespace kvx::compare {
namespace {

// The three signals have different memory points and nIOA values, so one edit can single out one
// of them. The cases search this text literally, spaces and line indents included; a change of
// layout here can leave their edits without a match.
const std::string BASE = R"(<?xml version="1.0" encoding="UTF-8"?>
<SCL version="2">
  <DEVICE name="Relay 1">
    <INFO model="VELT-F20" fwDevice="14.13.2.3" created="2024-01-01T00:00:00+02:00" createdBy="Generator"/>
    <CONFIG>
      <APCI toutT0="30" toutT1="15" parK="12" parW="8"/>
      <APP sizeOfCA="2" addressOfASDU="1"/>
      <IGROUP tgroup0="30"/>
    </CONFIG>
    <SIGNAL>
      <DO descName="Switch Q1" kpAddr="100" kpLen="1" kpIndex="0" nIOA="1001" tGI="1" tSpon="30" nGroup="" vType="b"/>
      <DO descName="Current Ia" kpAddr="200" kpLen="4" kpIndex="0" nIOA="2001" tGI="13" tSpon="36" vDb="0.5" nGroup="1" vType="f"/>
      <DO descName="Counter" kpAddr="300" kpLen="1" kpIndex="2" nIOA="3001" tGI="45" tSpon="-1" vDb="" nGroup="" vType="c"/>
    </SIGNAL>
  </DEVICE>
</SCL>
)";

// This and SIGNAL_2 must match their lines in BASE character for character, since edited() looks
// them up there.
const std::string SIGNAL_1 =
    R"(<DO descName="Switch Q1" kpAddr="100" kpLen="1" kpIndex="0" nIOA="1001" tGI="1" tSpon="30" nGroup="" vType="b"/>)";
const std::string SIGNAL_2 =
    R"(<DO descName="Current Ia" kpAddr="200" kpLen="4" kpIndex="0" nIOA="2001" tGI="13" tSpon="36" vDb="0.5" nGroup="1" vType="f"/>)";

// Applies the pairs in order, each to the result of the one before, and replaces only the first
// occurrence. The pair "\n" to "\r\n" therefore changes just the line break after the XML
// declaration.
std::string edited(std::vector<std::pair<std::string, std::string>> edits) {
    std::string text = BASE;
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        // ASSERT_NE cannot be used in a function that returns a value, so a text that is not found
        // is reported as a failure and its edit skipped.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// Both sides go through the parser, and the whole tree is judged as text; an empty string means no
// difference was found.
std::string compared(const std::string& before, const std::string& after) {
    return difference_text(compare_104(Iec104Config::from_bytes(before), Iec104Config::from_bytes(after)));
}

struct Case {
    const char* what;
    std::string after;
    std::string expected;
};

// A renumbering is expected when a signal keeps its kpAddr, kpLen and kpIndex under a new nIOA, as
// 3001 does when it becomes 3005 at 300/1/2. In the last case 3005 and 3006 both sit at 300/1/2,
// so neither is the one successor, and the tree shows a removal and two additions.
TEST(Iec104Compare, EachKindOfChangeGivesItsTree) {
    // Positions count from 1. Exchanging the first two signals is expected as a single move, 1001
    // from 1 to 2, with no line for 2001. Removing 2001 likewise brings 3001 from third to second
    // place without a move being reported, since only its neighbour went.
    const std::vector<Case> cases = {
        {"the same file", BASE, ""},
        {"attribute order and whitespace only",
         edited({{R"(<APCI toutT0="30" toutT1="15" parK="12" parW="8"/>)", "<APCI parW=\"8\"\n  parK=\"12\" toutT1=\"15\" toutT0=\"30\" />"},
                 {"\n", "\r\n"}}),
         ""},
        {"a setting changed", edited({{"toutT0=\"30\"", "toutT0=\"20\""}}),
         "Settings\n"
         "  ~ APCI\n"
         "    ~ toutT0: \"30\" -> \"20\"\n"},
        {"a setting added and one removed", edited({{" parW=\"8\"", ""}, {"<IGROUP tgroup0=\"30\"", "<IGROUP tgroup0=\"30\" tgroup1=\"60\""}}),
         "Settings\n"
         "  ~ APCI\n"
         "    - parW: \"8\"\n"
         "  ~ IGROUP\n"
         "    + tgroup1: \"60\"\n"},
        {"the description stamp", edited({{"createdBy=\"Generator\"", "createdBy=\"Program\""}}),
         "Settings\n"
         "  ~ INFO\n"
         "    ~ createdBy: \"Generator\" -> \"Program\"\n"},
        {"a signal's field changed", edited({{"tGI=\"13\"", "tGI=\"1\""}}),
         "Signals\n"
         "  ~ signal 2001\n"
         "    ~ tGI: \"13\" -> \"1\"\n"},
        {"a signal renumbered", edited({{"nIOA=\"3001\"", "nIOA=\"3005\""}}),
         "Signals\n"
         "  # signal 3005: renumbered 3001 -> 3005\n"},
        {"a signal renumbered and changed", edited({{"nIOA=\"3001\" tGI=\"45\"", "nIOA=\"3005\" tGI=\"1\""}}),
         "Signals\n"
         "  # signal 3005: renumbered 3001 -> 3005\n"
         "    ~ tGI: \"45\" -> \"1\"\n"},
        {"a signal moved", edited({{SIGNAL_1 + "\n      " + SIGNAL_2, SIGNAL_2 + SIGNAL_1}}),
         "Signals\n"
         "  > signal 1001: position 1 -> 2\n"},
        {"a signal added", edited({{"</SIGNAL>", R"(<DO descName="Alarm" kpAddr="400" kpLen="1" kpIndex="0" nIOA="4001" vType="b"/></SIGNAL>)"}}),
         "Signals\n"
         "  + signal 4001: \"Alarm\" at position 4\n"},
        {"a signal removed", edited({{SIGNAL_2, ""}}),
         "Signals\n"
         "  - signal 2001: \"Current Ia\" from position 2\n"},
        {"two new addresses for one memory point are no renumbering",
         edited({{"nIOA=\"3001\"", "nIOA=\"3005\""},
                 {"</SIGNAL>", R"(<DO descName="Counter 2" kpAddr="300" kpLen="1" kpIndex="2" nIOA="3006" vType="c"/></SIGNAL>)"}}),
         "Signals\n"
         "  - signal 3001: \"Counter\" from position 3\n"
         "  + signal 3005: \"Counter\" at position 3\n"
         "  + signal 3006: \"Counter 2\" at position 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected text is the complete tree, so a difference too many fails a case just as a
        // missing one does.
        EXPECT_EQ(compared(BASE, c.after), c.expected);
    }
}

TEST(Iec104Compare, AFileInWindows1251AgainstItsOwnSave) {
    // Encoding, quoting, character references and layout are representation:
    // what differs is what the device form writes on purpose (the root without
    // attributes, the program's stamps).
    const auto original = Iec104Config::from_file(std::filesystem::path(KVX_TEST_DATA_DIR) / "iec104" / "cp1251_input.104");
    // A fixed time makes the "created" value predictable. The second save further down uses the
    // same time, as another one would itself be a difference.
    const auto saved = Iec104Config::from_bytes(original.prepare_to_save("2030-01-01T00:00:00+00:00"));
    // The expected text has no "Signals" group, so every signal must come through the save
    // unchanged. The new createdBy is taken from the saved configuration, which keeps the test
    // independent of what the program writes there.
    EXPECT_EQ(difference_text(compare_104(original, saved)),
              "Settings\n"
              "  ~ SCL\n"
              "    - version: \"2\"\n"
              "  ~ INFO\n"
              "    ~ created: \"2024-01-01T00:00:00+02:00\" -> \"2030-01-01T00:00:00+00:00\"\n"
              "    ~ createdBy: \"Generator templates\" -> \"" + std::string(saved.info_element.attribute("createdBy").value()) + "\"\n");
    // and the save of the save is the same configuration
    EXPECT_TRUE(compare_104(saved, Iec104Config::from_bytes(saved.prepare_to_save("2030-01-01T00:00:00+00:00"))).equal());
}

}  // namespace
}  // namespace kvx::compare
