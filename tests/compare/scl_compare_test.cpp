// The SCL compare over a table of small documents, each with one kind of
// change against the same base; the expected difference tree is its text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kvx/compare/difference_text.hpp"
#include "kvx/compare/scl_compare.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::compare {
namespace {

// Base document for the tests that follow. It is small but linked: the GSE address names control
// block gcb1, gcb1 names dataset ds1, and the logical nodes reach their types by name, LLN0_T to
// ENC_T to Mod_E and XCBR_T to DPC_T. The edits find their place by literal text, spaces and line
// breaks included, so reformatting this string can stop an edit from matching.
const std::string BASE = R"(<?xml version="1.0" encoding="UTF-8"?>
<SCL xmlns="http://www.iec.ch/61850/2003/SCL" version="2007" revision="B">
  <Header id="demo" version="1" revision="1"/>
  <Communication>
    <SubNetwork name="W1" type="8-MMS">
      <ConnectedAP iedName="P1" apName="AP1">
        <Address><P type="IP">10.0.0.1</P></Address>
        <GSE ldInst="LD0" cbName="gcb1">
          <Address><P type="MAC-Address">01-0C-CD-01-00-01</P><P type="APPID">0001</P></Address>
        </GSE>
      </ConnectedAP>
    </SubNetwork>
  </Communication>
  <IED name="P1">
    <AccessPoint name="AP1"><Server><Authentication/>
      <LDevice inst="LD0">
        <LN0 lnClass="LLN0" inst="" lnType="LLN0_T">
          <DataSet name="ds1">
            <FCDA ldInst="LD0" prefix="Q0" lnClass="XCBR" lnInst="1" doName="Pos" daName="stVal" fc="ST"/>
            <FCDA ldInst="LD0" prefix="Q0" lnClass="XCBR" lnInst="1" doName="Pos" daName="q" fc="ST"/>
            <FCDA ldInst="LD0" prefix="Q0" lnClass="XCBR" lnInst="1" doName="Pos" daName="t" fc="ST"/>
          </DataSet>
          <GSEControl name="gcb1" datSet="ds1" appID="P1LD0gcb1" confRev="1"/>
          <Inputs>
            <ExtRef iedName="P2" ldInst="LD0" lnClass="XCBR" lnInst="1" doName="Pos" daName="stVal" intAddr="in1"/>
          </Inputs>
        </LN0>
        <LN prefix="Q0" lnClass="XCBR" inst="1" lnType="XCBR_T"/>
      </LDevice>
    </Server></AccessPoint>
  </IED>
  <DataTypeTemplates>
    <LNodeType id="LLN0_T" lnClass="LLN0"><DO name="Mod" type="ENC_T"/></LNodeType>
    <LNodeType id="XCBR_T" lnClass="XCBR"><DO name="Pos" type="DPC_T"/></LNodeType>
    <DOType id="ENC_T" cdc="ENC"><DA name="stVal" bType="Enum" type="Mod_E" fc="ST"/></DOType>
    <DOType id="DPC_T" cdc="DPC"><DA name="stVal" bType="Dbpos" fc="ST"/><DA name="q" bType="Quality" fc="ST"/><DA name="t" bType="Timestamp" fc="ST"/></DOType>
    <EnumType id="Mod_E"><EnumVal ord="1">on</EnumVal><EnumVal ord="5">off</EnumVal></EnumType>
  </DataTypeTemplates>
</SCL>
)";

// The base with every `from` replaced by `to`, in order; each must occur.
std::string edited(std::vector<std::pair<std::string, std::string>> edits) {
    // Edits run one after another on the same copy, so a later edit also sees text that an earlier
    // one put in.
    std::string text = BASE;
    for (const auto& [from, to] : edits) {
        // A text that does not occur fails the test, since the case would otherwise compare
        // something other than what it describes. The check is the non-fatal EXPECT because
        // gtest's ASSERT macros need a function returning void. The skip after it is needed
        // because replace at npos would throw.
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at == std::string::npos) continue;
        do {
            text.replace(at, from.size(), to);
            // The search goes on behind the inserted text. Several edits put `from` back inside
            // `to`, such as "\n" to "\r\n" or "</IED>" to a text that ends with another "</IED>",
            // and searching from the old position would never finish.
            at = text.find(from, at + to.size());
        } while (at != std::string::npos);
    }
    return text;
}

// Parses both texts from scratch, compares them in the order given and renders the result. Equal
// documents give the empty string, which is how a case states that a change must not be reported.
std::string compared(const std::string& before, const std::string& after, const SclCompareOptions& options = {}) {
    const auto a = scl::Iec61850Config::from_bytes(before);
    const auto b = scl::Iec61850Config::from_bytes(after);
    return difference_text(compare_scl(*a, *b, options));
}

// The expected trees repeat each ancestor of a change, marked with ~ and indented two spaces per
// level. The other marks are + for added, - for removed and > for moved. These shared beginnings
// must match the rendered text to the space.
const std::string PATH_TO_LD0 =
    "Configuration\n"
    "  ~ IED P1\n"
    "    ~ AccessPoint AP1\n"
    "      ~ Server\n"
    "        ~ LDevice LD0\n";
// Built from the constant above it. Namespace-scope strings in one source file are initialised in
// the order they are declared, so this one has to stay below PATH_TO_LD0.
const std::string PATH_TO_LN0 = PATH_TO_LD0 + "          ~ LN0 LLN0\n";

// This and the next constant are exact copies of two members of ds1 in the base. If a member
// changes there, it must change here as well, or the edits that use them no longer match.
const std::string FCDA_STVAL = R"(<FCDA ldInst="LD0" prefix="Q0" lnClass="XCBR" lnInst="1" doName="Pos" daName="stVal" fc="ST"/>)";
const std::string FCDA_Q = R"(<FCDA ldInst="LD0" prefix="Q0" lnClass="XCBR" lnInst="1" doName="Pos" daName="q" fc="ST"/>)";

// One row of the table: a label for failure messages, the complete edited document, and the exact
// text expected when the base is compared with it.
struct Case {
    const char* what;
    std::string after;
    std::string expected;
};

TEST(SclCompare, EachKindOfChangeGivesItsTree) {
    // Positions count from one. Swapping the first two members of stVal, q, t gives a single move,
    // stVal 1 -> 2, and no second line for q. A member put in at position 3 does not report t as
    // moved to 4. Types are followed from where they are used: a pure rename gives nothing, a
    // changed definition is shown below the attribute that refers to it, and a name that changed
    // along with its content is shown with an arrow, as for Mod_E -> Beh_E.
    const std::vector<Case> cases = {
        {"the same file", BASE, ""},
        {"a dataset member moved", edited({{FCDA_STVAL + "\n            " + FCDA_Q, FCDA_Q + FCDA_STVAL}}),
         PATH_TO_LN0 +
             "            ~ DataSet ds1\n"
             "              > FCDA LD0/Q0XCBR1.Pos.stVal [ST]: position 1 -> 2\n"},
        {"a dataset member added in the middle",
         edited({{FCDA_Q, FCDA_Q + R"(<FCDA ldInst="LD0" prefix="Q0" lnClass="XCBR" lnInst="1" doName="BlkOpn" fc="ST"/>)"}}),
         PATH_TO_LN0 +
             "            ~ DataSet ds1\n"
             "              + FCDA LD0/Q0XCBR1.BlkOpn [ST] at position 3\n"},
        {"the APPID of a GOOSE address changed", edited({{"<P type=\"APPID\">0001</P>", "<P type=\"APPID\">0002</P>"}}),
         "Configuration\n"
         "  ~ Communication\n"
         "    ~ SubNetwork W1\n"
         "      ~ ConnectedAP P1/AP1\n"
         "        ~ GSE LD0/gcb1\n"
         "          ~ Address\n"
         "            ~ P APPID: \"0001\" -> \"0002\"\n"},
        {"the appID of a GOOSE control block changed", edited({{"appID=\"P1LD0gcb1\"", "appID=\"GOOSE_A\""}}),
         PATH_TO_LN0 +
             "            ~ GSEControl gcb1\n"
             "              ~ appID: \"P1LD0gcb1\" -> \"GOOSE_A\"\n"},
        {"a type renamed with the same content", edited({{"DPC_T", "DPC_RENAMED"}, {"\"XCBR_T\"", "\"XCBR_X\""}}), ""},
        {"a type whose content changed",
         edited({{R"(<DA name="t" bType="Timestamp" fc="ST"/></DOType>)",
                  R"(<DA name="t" bType="Timestamp" fc="ST"/><DA name="ctlModel" bType="Enum" type="Mod_E" fc="CF"/></DOType>)"}}),
         PATH_TO_LD0 +
             "          ~ LN Q0XCBR1\n"
         "            ~ lnType: \"XCBR_T\" (its definition changed)\n"
         "              ~ DO Pos\n"
         "                ~ type: \"DPC_T\" (its definition changed)\n"
         "                  + DA ctlModel at position 4\n"},
        {"a type whose definition is missing on one side",
         edited({{R"(<LNodeType id="XCBR_T" lnClass="XCBR"><DO name="Pos" type="DPC_T"/></LNodeType>)", ""}}),
         PATH_TO_LD0 +
             "          ~ LN Q0XCBR1\n"
         "            ~ lnType: \"XCBR_T\" -> \"XCBR_T (undefined)\"\n"},
        {"a type renamed and changed (an enumeration value renamed)",
         edited({{"Mod_E", "Beh_E"}, {"<EnumVal ord=\"5\">off</EnumVal>", "<EnumVal ord=\"5\">test</EnumVal>"}}),
         PATH_TO_LN0 +
             "            ~ lnType: \"LLN0_T\" (its definition changed)\n"
             "              ~ DO Mod\n"
             "                ~ type: \"ENC_T\" (its definition changed)\n"
             "                  ~ DA stVal\n"
             "                    ~ type: \"Mod_E\" -> \"Beh_E\"\n"
             "                      ~ EnumVal 5: \"off\" -> \"test\"\n"},
        {"an external reference added",
         edited({{"intAddr=\"in1\"/>", "intAddr=\"in1\"/><ExtRef iedName=\"P2\" ldInst=\"LD0\" lnClass=\"XCBR\" "
                                       "lnInst=\"1\" doName=\"Pos\" daName=\"q\" intAddr=\"in2\"/>"}}),
         PATH_TO_LN0 +
             "            ~ Inputs\n"
             "              + ExtRef P2 LD0/XCBR1.Pos.q -> in2\n"},
        {"an external reference removed", edited({{R"(<Inputs>
            <ExtRef iedName="P2" ldInst="LD0" lnClass="XCBR" lnInst="1" doName="Pos" daName="stVal" intAddr="in1"/>
          </Inputs>)", ""}}),
         PATH_TO_LN0 + "            - Inputs\n"},
        {"attribute order, whitespace, line ends and a namespace prefix only",
         [] {
             // The line end edit comes after the GSEControl edit, so it also converts the line
             // break which that one inserts. Changing xmlns to xmlns:scl removes the default
             // namespace. From then on an element without the prefix would belong to no namespace,
             // which is why the loop below has to reach the rest of them.
             std::string text = edited({{R"(<GSEControl name="gcb1" datSet="ds1" appID="P1LD0gcb1" confRev="1"/>)",
                                         R"(<GSEControl confRev="1"   appID="P1LD0gcb1"
     datSet="ds1" name="gcb1" />)"},
                                        {"\n", "\r\n"},
                                        {"<SCL xmlns=", "<scl:SCL xmlns:scl="},
                                        {"</SCL>", "</scl:SCL>"}});
             // every element of the document namespace with the prefix
             for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
                 // In well-formed XML a raw < cannot stand inside an attribute value, so each one
                 // found here starts markup and has a character after it.
                 const char next = text[at + 1];
                 // The XML declaration takes no prefix, and the root's two tags already got theirs
                 // from the edits above. Prefixing those again would give scl:scl:SCL.
                 if (next == '?' || next == '!' || text.compare(at + 1, 4, "scl:") == 0 ||
                     text.compare(at + 1, 5, "/scl:") == 0)
                     continue;
                 // In a closing tag the prefix goes behind the slash: "</IED>" becomes
                 // "</scl:IED>" and "<IED" becomes "<scl:IED". The inserted text holds no <, so
                 // the search from at + 1 does not meet the same tag twice.
                 text.insert(next == '/' ? at + 2 : at + 1, "scl:");
             }
             return text;
         }(),
         ""},
        {"sections and type definitions in another order",
         edited({{R"(<EnumType id="Mod_E"><EnumVal ord="1">on</EnumVal><EnumVal ord="5">off</EnumVal></EnumType>)", ""},
                 {"<DataTypeTemplates>", R"(<DataTypeTemplates><EnumType id="Mod_E"><EnumVal ord="5">off</EnumVal><EnumVal ord="1">on</EnumVal></EnumType>)"}}),
         ""},
        {"the header's revision and a history item",
         edited({{R"(<Header id="demo" version="1" revision="1"/>)",
                  R"(<Header id="demo" version="1" revision="2"><History><Hitem version="1" revision="2" when="today" who="me" what="GOOSE"/></History></Header>)"}}),
         "Header and History\n"
         "  ~ Header\n"
         "    ~ revision: \"1\" -> \"2\"\n"
         "    + History\n"},
        {"a type definition no logical node uses",
         edited({{"</DataTypeTemplates>", R"(<DOType id="SPS_T" cdc="SPS"><DA name="stVal" bType="BOOLEAN" fc="ST"/></DOType></DataTypeTemplates>)"}}),
         "Configuration\n"
         "  ~ DataTypeTemplates (unused)\n"
         "    + DOType SPS_T\n"},
        {"an attribute of a private namespace",
         edited({{"<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"",
                  "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" xmlns:v=\"urn:vendor\""},
                 {"<LDevice inst=\"LD0\">", "<LDevice inst=\"LD0\" v:slot=\"3\">"}}),
         PATH_TO_LD0 + "          + {urn:vendor}slot: \"3\"\n"},
    };
    // The base is the older side in each row, so + in an expected tree means present only in the
    // edited document. The trace adds the row's label to a failure, as the rows share one
    // assertion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(compared(BASE, c.after), c.expected);
    }
}

TEST(SclCompare, TheDirectionDecidesAddedAndRemoved) {
    // Here the edited document is the older side, so a definition that only it has must come out
    // with -, where the table above shows + for the same id. No type in the base refers to SPS_T,
    // which puts it under the unused heading.
    const std::string with_unused =
        edited({{"</DataTypeTemplates>", R"(<DOType id="SPS_T" cdc="SPS"/></DataTypeTemplates>)"}});
    EXPECT_EQ(compared(with_unused, BASE),
              "Configuration\n"
              "  ~ DataTypeTemplates (unused)\n"
              "    - DOType SPS_T\n");
}

TEST(SclCompare, OneIedOfASubstation) {
    // Adds a second device with an access point and its entry in the subnetwork, so that a filter
    // by device has something to leave out.
    const std::string two_ieds = edited({{"</IED>", R"(</IED><IED name="P2"><AccessPoint name="AP1"/></IED>)"},
                                         {"</SubNetwork>", R"(<ConnectedAP iedName="P2" apName="AP1"/></SubNetwork>)"}});
    // Changes both devices at once: P2 gets AP2 in place of AP1, in its own section and in the
    // subnetwork, while P1 gets another appID.
    const std::string p2_changed =
        edited({{"</IED>", R"(</IED><IED name="P2"><AccessPoint name="AP2"/></IED>)"},
                {"</SubNetwork>", R"(<ConnectedAP iedName="P2" apName="AP2"/></SubNetwork>)"},
                {"appID=\"P1LD0gcb1\"", "appID=\"X\""}});
    // Limited to P2, the result leaves out the appID of P1. An access point is matched by its
    // name, so the new name gives one removal and one addition, not a changed attribute. The same
    // holds for the ConnectedAP entry.
    EXPECT_EQ(compared(two_ieds, p2_changed, {"P2"}),
              "Configuration\n"
              "  ~ Communication\n"
              "    ~ SubNetwork W1\n"
              "      - ConnectedAP P2/AP1\n"
              "      + ConnectedAP P2/AP2\n"
              "  ~ IED P2\n"
              "    - AccessPoint AP1\n"
              "    + AccessPoint AP2\n");
    // Limited to P1, the Communication section disappears as well, because the only entry that
    // differs there belongs to P2.
    EXPECT_EQ(compared(two_ieds, p2_changed, {"P1"}), PATH_TO_LN0 +
                                                          "            ~ GSEControl gcb1\n"
                                                          "              ~ appID: \"P1LD0gcb1\" -> \"X\"\n");
    const auto a = scl::Iec61850Config::from_bytes(BASE);
    // Both sides are the same object, so there is no difference to find. The unknown device name
    // alone must raise the error, not an empty result that reads as equal.
    EXPECT_THROW(compare_scl(*a, *a, {"NOPE"}), std::invalid_argument);
}

TEST(SclCompare, TypesThatNameThemselvesEndTheWalk) {
    // A DAType holding a BDA of its own type, changed: reported once, at the
    // level it was entered, without endless nesting.
    const auto cyclic = [](const char* extra) {
        // Loop_T is reached from the logical node through XCBR_T, DO Pos, DPC_T and DA loop. Its
        // BDA next then names Loop_T again, which closes the circle. `extra` lands behind next, so
        // an added BDA is at position 2.
        return edited({{R"(<DA name="t" bType="Timestamp" fc="ST"/>)",
                        R"(<DA name="t" bType="Timestamp" fc="ST"/><DA name="loop" bType="Struct" type="Loop_T" fc="ST"/>)"},
                       {"</DataTypeTemplates>", std::string(R"(<DAType id="Loop_T"><BDA name="next" bType="Struct" type="Loop_T"/>)") +
                                                    extra + "</DAType></DataTypeTemplates>"}});
    };
    const std::string text = compared(cyclic(""), cyclic(R"(<BDA name="v" bType="INT32"/>)"));
    // Looks for the one line only, so the nesting above it is not fixed by this test. The whole
    // text is printed if the line is absent.
    EXPECT_NE(text.find("+ BDA v at position 2"), std::string::npos) << text;
    // An unchanged circle has to end too and count as equal.
    EXPECT_EQ(compared(cyclic(""), cyclic("")), "");
}

TEST(SclCompare, TheListingStopsAtItsLimitAndCountsTheRest) {
    std::string members;
    // The running lnInst, 0 to 34, keeps the 35 members distinct, so they are 35 separate
    // additions and not repeats of one member.
    for (int i = 0; i < 35; ++i)
        members += "<FCDA ldInst=\"LD0\" lnClass=\"GGIO\" lnInst=\"" + std::to_string(i) + "\" doName=\"Ind\" fc=\"ST\"/>";
    const auto a = scl::Iec61850Config::from_bytes(BASE);
    const auto b = scl::Iec61850Config::from_bytes(edited({{"<DataSet name=\"ds1\">", "<DataSet name=\"ds1\">" + members}}));
    SclCompareOptions options;
    // With a limit of 10, the 35 additions split into 10 listed and 25 only counted. The three old
    // members are pushed back by 35 places but add nothing to either number.
    options.max_listed = 10;
    const Difference d = compare_scl(*a, *b, options);
    EXPECT_EQ(d.unlisted, 25u);
    EXPECT_FALSE(d.equal());
    // The dataset change is in the group at index 1, so a group stands before it even though
    // nothing there differs. count_differences sees the listed nodes only, hence 10 and not 35.
    EXPECT_EQ(count_differences(d.groups.at(1).nodes).added, 10u);
    EXPECT_NE(difference_text(d).find("... 25 more differences not listed\n"), std::string::npos);
}

}  // namespace
}  // namespace kvx::compare
