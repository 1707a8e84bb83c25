// velt-kvx-cli scl validate and xml inspect: exit codes and what they print.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/cli_run.hpp"
#include "kvx/testing/shared_files.hpp"
#include "kvx/testing/temp_dir.hpp"

namespace kvx::scl {
namespace {

namespace fs = std::filesystem;
using kvx::test::quoted;
using kvx::test::run_cli;

const fs::path kData = fs::path(KVX_TEST_DATA_DIR) / "scl" / "validator";

// Begins with a blank so that it can be appended directly to a command line.
std::string schemas_option() { return " --schemas " + quoted(testing::shared_path("schemas")); }

TEST(CliTools, SclValidateExitsZeroOnlyWhenEveryFileIsValid) {
    KVX_REQUIRE_SHARED("schemas/XSDEd1/SCL.xsd", "schemas/XSDEd2/SCL.xsd");
    const std::string valid = (kData / "valid_ed2.cid").string();
    const std::string invalid = (kData / "invalid.icd").string();

    auto r = run_cli("scl validate " + quoted(kData / "valid_ed2.cid") + schemas_option());
    EXPECT_EQ(r.code, 0) << r.output;
    // Compares the whole output: a valid file gives one line and nothing else.
    EXPECT_EQ(r.output, valid + ": valid\n");

    // The same file checked as edition 1 fails on two root attributes. Both are reported, so
    // checking does not stop at the first error.
    r = run_cli("scl validate " + quoted(kData / "valid_ed2.cid") + " --edition 1" + schemas_option());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.output,
              valid + ":2: Element '{http://www.iec.ch/61850/2003/SCL}SCL', attribute 'version': The attribute 'version' is not allowed.\n" +
              valid + ":2: Element '{http://www.iec.ch/61850/2003/SCL}SCL', attribute 'revision': The attribute 'revision' is not allowed.\n");

    // A folder: every SCL file directly in it, in path order.
    r = run_cli("scl validate " + quoted(kData) + " --edition 2" + schemas_option());
    EXPECT_EQ(r.code, 1);
    // The start and the end of the output are pinned, not the errors between them. invalid.icd
    // sorts before valid_ed2.cid, and one bad file is enough for exit code 1 although the last
    // line says valid.
    EXPECT_TRUE(r.output.starts_with(invalid + ":3: Element '{http://www.iec.ch/61850/2003/SCL}Header': The attribute 'id' is required but missing.\n" +
                                     invalid + ":4: ")) << r.output;
    EXPECT_TRUE(r.output.ends_with(valid + ": valid\n")) << r.output;
}

TEST(CliTools, SclValidateRefusesWrongCommandLinesAndMissingSchemas) {
    testing::TempDir dir("cli_validate");
    const fs::path file = dir.write("a.cid", "<SCL/>");
    // A folder holding just a .txt file, for the case where there is nothing to validate.
    dir.write("sub/x.txt", "");
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    // Code 2 stands for a wrong command line, code 1 for a proper command that cannot be carried
    // out. When both the path and the schemas are missing, the message is about the schemas.
    const Case cases[] = {
        {"scl validate", 2, "scl validate needs a FILE or a DIR"},
        {"scl validate " + quoted(file) + " --edition 3", 2, "--edition takes 1 or 2"},
        {"scl validate " + quoted(file) + " --schemas " + quoted(dir.path()), 1,
         "schema file not found: " + (dir.path() / "XSDEd2" / "SCL.xsd").string()},
        {"scl validate " + quoted(dir.path() / "none") + " --schemas " + quoted(dir.path()), 1, "schema file not found"},
        {"scl validate " + quoted(dir.path() / "sub"), 1,
         "no SCL file (.icd .iid .cid .ssd .scd .sed) in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.code, c.code) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

TEST(CliTools, XmlInspectReportsEveryFileAndExitsZeroWhenAllAreWellFormed) {
    testing::TempDir dir("cli_inspect");
    dir.write("good.cid", "<r/>");
    dir.write("conf/bad.104", "<r>\n<a></b>\n</r>");
    // Malformed on purpose: if the extension filter let it in, the count would be 3.
    dir.write("other.txt", "<");
    auto r = run_cli("xml inspect " + quoted(dir.path()) + " --ext \".cid,.104\"");
    EXPECT_EQ(r.code, 1);
    const std::string bad = (dir.path() / "conf/bad.104").string(), good = (dir.path() / "good.cid").string();
    // conf/bad.104 is found in a subfolder and sorts before good.cid, so its report comes first.
    EXPECT_TRUE(r.output.starts_with("Found files: 2\n\n" + bad + "\n" + good + "\n\n" + std::string(100, '=') +
                                     "\nFILE: " + bad + "\nSIZE: 16\nXML ERROR: Opening and ending tag mismatch: a line 2 and b: line 2, column 7\n"))
        << r.output;
    EXPECT_TRUE(r.output.ends_with("FILE: " + good + "\nSIZE: 4\nXML OK\n")) << r.output;

    // The extension also works without its dot. With the .104 file left out, the remaining one is
    // well formed and the code is 0.
    r = run_cli("xml inspect " + quoted(dir.path()) + " --ext cid");
    EXPECT_EQ(r.code, 0) << r.output;
    // A missing folder and an unknown subcommand both count as wrong usage.
    EXPECT_EQ(run_cli("xml inspect").code, 2);
    EXPECT_EQ(run_cli("xml check " + quoted(dir.path())).code, 2);
}

}  // namespace
}  // namespace kvx::scl
