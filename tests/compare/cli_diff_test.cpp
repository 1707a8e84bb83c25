// "scl diff" and "104 diff" of velt-kvx-cli: the tree, JSON, and the exit
// status of diff(1): 0 equal, 1 different, 2 trouble.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "../support/cli_run.hpp"
#include "kvx/testing/temp_dir.hpp"

namespace {

using kvx::test::quoted;
using kvx::test::run_cli;

const std::string SCL_A = R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL"><IED name="P1"><AccessPoint name="AP1"/></IED>
<IED name="P2"><AccessPoint name="AP1"/></IED></SCL>)";
// The IEDs of SCL_A in reverse order, with access point AP1 of P1 exchanged for AP2. P2 has the
// same content in both.
const std::string SCL_B = R"(<SCL xmlns="http://www.iec.ch/61850/2003/SCL"><IED name="P2"><AccessPoint name="AP1"/></IED>
<IED name="P1"><AccessPoint name="AP2"/></IED></SCL>)";

const std::string IEC104_A = R"(<SCL><DEVICE><INFO model="M"/><CONFIG><APCI toutT0="30"/></CONFIG><SIGNAL>
<DO descName="S" kpAddr="1" kpLen="1" kpIndex="0" nIOA="1" vType="b"/></SIGNAL></DEVICE></SCL>)";
// Only nIOA differs from IEC104_A, 1 against 7. The kpAddr, kpLen and kpIndex values stay, so the
// signal is expected as renumbered and not as one removed and one added.
const std::string IEC104_B = R"(<SCL><DEVICE><INFO model="M"/><CONFIG><APCI toutT0="30"/></CONFIG><SIGNAL>
<DO descName="S" kpAddr="1" kpLen="1" kpIndex="0" nIOA="7" vType="b"/></SIGNAL></DEVICE></SCL>)";

TEST(CliDiff, SclTreeAndStatus) {
    kvx::testing::TempDir dir("cli_diff");
    const auto a = dir.write("a.cid", SCL_A), b = dir.write("b.cid", SCL_B);
    const auto same = run_cli("scl diff " + quoted(a) + " " + quoted(a));
    EXPECT_EQ(same.code, 0) << same.output;
    EXPECT_EQ(same.output, "");

    // P2 stands second in one file and first in the other, yet the expected tree has no line for
    // it: the order of IEDs is no difference. An access point with another name shows as a removal
    // and an addition.
    const auto differ = run_cli("scl diff " + quoted(a) + " " + quoted(b));
    EXPECT_EQ(differ.code, 1) << differ.output;
    EXPECT_EQ(differ.output,
              "Configuration\n"
              "  ~ IED P1\n"
              "    - AccessPoint AP1\n"
              "    + AccessPoint AP2\n");

    // Limited to P2, the same two files count as equal and the status goes back to 0.
    const auto only_p2 = run_cli("scl diff " + quoted(a) + " " + quoted(b) + " --ied P2");
    EXPECT_EQ(only_p2.code, 0) << only_p2.output;

    const auto json = run_cli("scl diff --json " + quoted(a) + " " + quoted(b));
    // An assertion that stops the test, because parsing an error message as JSON would throw and
    // hide the output.
    ASSERT_EQ(json.code, 1) << json.output;
    const auto j = nlohmann::json::parse(json.output);
    EXPECT_FALSE(j["equal"].get<bool>());
    // Index 1, although the text form shows a single group: the JSON also lists groups without
    // differences, and one of them comes before "Configuration".
    EXPECT_EQ(j["groups"][1]["differences"][0]["key"], "P1");
    EXPECT_EQ(j["groups"][1]["differences"][0]["children"][1]["change"], "added");
}

// Status 2 keeps a failed compare apart from files that differ, which give 1. Only the program's
// prefix is looked for in the output, so the wording of each message is free to change.
TEST(CliDiff, TroubleIsStatusTwo) {
    kvx::testing::TempDir dir("cli_diff");
    const auto a = dir.write("a.cid", SCL_A), broken = dir.write("broken.cid", "<SCL><IED>");
    struct Case {
        const char* what;
        std::string args;
    };
    // Where the trouble lies in an option, a file is compared with itself: were the option
    // ignored, the status would be 0 and the case would fail.
    for (const Case& c : {Case{"a file that is no XML", "scl diff " + quoted(a) + " " + quoted(broken)},
                          Case{"a missing file", "scl diff " + quoted(a) + " " + quoted(dir.path() / "none.cid")},
                          Case{"one file", "scl diff " + quoted(a)},
                          Case{"an unknown option", "scl diff " + quoted(a) + " " + quoted(a) + " --fast"},
                          Case{"an IED neither file has", "scl diff " + quoted(a) + " " + quoted(a) + " --ied NOPE"},
                          Case{"a .104 file that is no XML", "104 diff " + quoted(broken) + " " + quoted(broken)}}) {
        SCOPED_TRACE(c.what);
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.code, 2) << r.output;
        EXPECT_NE(r.output.find("velt-kvx-cli: "), std::string::npos) << r.output;
    }
}

TEST(CliDiff, Iec104TreeAndStatus) {
    kvx::testing::TempDir dir("cli_diff");
    const auto a = dir.write("a.104", IEC104_A), b = dir.write("b.104", IEC104_B);
    EXPECT_EQ(run_cli("104 diff " + quoted(a) + " " + quoted(a)).code, 0);
    const auto differ = run_cli("104 diff " + quoted(a) + " " + quoted(b));
    EXPECT_EQ(differ.code, 1) << differ.output;
    EXPECT_EQ(differ.output,
              "Signals\n"
              "  # signal 7: renumbered 1 -> 7\n");
    // The option stands after the files here and before them in the SCL test, so both places are
    // covered.
    const auto json = run_cli("104 diff " + quoted(a) + " " + quoted(b) + " --json");
    EXPECT_EQ(json.code, 1);
    EXPECT_EQ(nlohmann::json::parse(json.output)["groups"][1]["differences"][0]["change"], "renumbered");
}

}  // namespace
