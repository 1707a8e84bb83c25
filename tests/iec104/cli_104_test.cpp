// The "104" commands of velt-kvx-cli.
#include <gtest/gtest.h>

#include "kvx/core/translation_tables.hpp"

#include <filesystem>
#include <random>

#include "../support/cli_run.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/iec104/iec104_config.hpp"
#include "kvx/iec104/xlsx_reader.hpp"

namespace fs = std::filesystem;
using kvx::test::quoted;
using kvx::test::run_cli;

namespace {

const fs::path kInput = fs::path(KVX_TEST_DATA_DIR) / "iec104" / "cp1251_input.104";

// Gives each test a directory with a random number in its name, so runs at the same time do not
// meet in the same files. TearDown removes it with all output.
class Cli104 : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kvx-cli104-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

}  // namespace

TEST_F(Cli104, SaveWritesTheDeviceForm) {
    const fs::path out = dir_ / "out.104";
    const auto r = run_cli("104 save " + quoted(kInput) + " " + quoted(out));
    ASSERT_EQ(r.code, 0) << r.output;
    const std::string saved = kvx::read_file_bytes(out);
    // equal to the golden form apart from the time stamp
    const auto expected = kvx::Iec104Config::from_file(kInput).prepare_to_save("STAMP");
    // The command writes the current time, so only the text around the stamp can be compared. The
    // placeholder marks its position and is 5 characters long, the real stamp 25: with the stamp
    // at offset 100, the remainders start at 125 in the saved file and at 105 in the expected
    // text.
    const auto stamp_at = expected.find("STAMP");
    // Without a match, the offsets below would be computed from npos.
    ASSERT_NE(stamp_at, std::string::npos);
    EXPECT_EQ(saved.substr(0, stamp_at), expected.substr(0, stamp_at));
    EXPECT_EQ(saved.substr(stamp_at + 25), expected.substr(stamp_at + 5));
}

TEST_F(Cli104, ExportFollowsTheChosenLanguage) {
    const fs::path out = dir_ / "signals.xlsx";
    ASSERT_EQ(run_cli("104 export-xlsx " + quoted(kInput) + " " + quoted(out) + " --lang UA").code, 0);
    const auto sheet = kvx::read_active_sheet(kvx::read_file_bytes(out));
    // The sheet name stays English under --lang UA; the headings are what follows the language.
    EXPECT_EQ(sheet.name, "Table of signals");
    EXPECT_EQ(sheet.cell(1, 1).text, "Назва");
    // The heading row and three signal rows.
    EXPECT_EQ(sheet.max_row(), 4);
    // A language the command does not know counts as wrong usage, code 2, unlike a command that
    // was understood but failed, code 1.
    EXPECT_EQ(run_cli("104 export-xlsx " + quoted(kInput) + " " + quoted(out) + " --lang DE").code, 2);
}

TEST_F(Cli104, FromXlsxRefusesToReplaceWithoutForce) {
    const fs::path xlsx = dir_ / "signals.xlsx", out = dir_ / "gen.104";
    ASSERT_EQ(run_cli("104 export-xlsx " + quoted(kInput) + " " + quoted(xlsx)).code, 0);
    kvx::write_file_atomic(out, "keep me");
    // The refusal has to name the option that lifts it and must leave the existing bytes as they
    // are.
    const auto refused = run_cli("104 from-xlsx " + quoted(xlsx) + " " + quoted(out));
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.output.find("--force"), std::string::npos) << refused.output;
    EXPECT_EQ(kvx::read_file_bytes(out), "keep me");
    const auto forced = run_cli("104 from-xlsx " + quoted(xlsx) + " " + quoted(out) + " --model VELT-F21 --fw 2.3.1.0 --force");
    ASSERT_EQ(forced.code, 0) << forced.output;
    const auto cfg = kvx::Iec104Config::from_file(out);
    EXPECT_STREQ(cfg.info_element.attribute("model").value(), "VELT-F21");
    EXPECT_STREQ(cfg.info_element.attribute("fwDevice").value(), "2.3.1.0");
}

TEST_F(Cli104, FailuresPrintOneMessage) {
    const fs::path broken = dir_ / "broken.104", no_signals = dir_ / "none.104";
    kvx::write_file_atomic(broken, "<SCL>\n<DEVICE a='1' a='2'><CONFIG/></DEVICE></SCL>");
    // Well-formed and loadable, but without any signal, so the failure comes from the export and
    // not from the parser.
    kvx::write_file_atomic(no_signals, "<SCL><DEVICE><CONFIG/><SIGNAL/></DEVICE></SCL>");
    // Code 2 stands for wrong arguments, code 1 for work that failed. The export case gives no
    // --lang and expects its message in Ukrainian, taken from the translation table.
    struct Case {
        std::string args;
        int code;
        std::string message;
    } cases[] = {
        {"104 save " + quoted(dir_ / "missing.104") + " " + quoted(dir_ / "x.104"), 1, "velt-kvx-cli: "},
        {"104 save onlyone", 2, "velt-kvx-cli: 104 save takes two paths\n"},
        {"104 frobnicate a b", 2, "velt-kvx-cli: unknown command 'frobnicate'\n"},
        {"104 save " + quoted(broken) + " " + quoted(dir_ / "x.104"), 1,
         "velt-kvx-cli: XML parse error at line 2, column 20: Attribute a redefined\n"},
        {"104 export-xlsx " + quoted(no_signals) + " " + quoted(dir_ / "x.xlsx"), 1,
         "velt-kvx-cli: " + kvx::translate_menu_table("UA").at("The configuration has no signals to export") + "\n"},
    };
    for (const auto& c : cases) {
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
        // Only the beginning is compared, so for the missing file the reason after the program
        // name stays open.
        EXPECT_TRUE(r.output.starts_with(c.message)) << r.output;
    }
    // The failing commands must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir_ / "x.104"));
    EXPECT_FALSE(fs::exists(dir_ / "x.xlsx"));
}

TEST_F(Cli104, HelpPrintsTheUsageOnly) {
    const auto full = run_cli("--help");
    for (const char* asked : {"104 --help", "104 -h", "104 help"}) {
        const auto r = run_cli(asked);
        EXPECT_EQ(r.code, 0) << asked;
        EXPECT_TRUE(r.output.starts_with("  104 save IN.104 OUT.104")) << r.output;
        // The usage of "104" has to appear word for word within the full help, so the two texts
        // cannot drift apart.
        EXPECT_NE(full.output.find(r.output), std::string::npos) << r.output;
    }
}
