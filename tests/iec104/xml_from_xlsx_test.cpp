/*
 * Writes a small workbook with libxlsxwriter, sends it through the sheet reader and the 104
 * generator, and checks the resulting bytes or the configuration loaded back from them. The
 * fixture's write_map fills the same ten signal rows on each call, and its two optional texts each
 * replace one name, so a test differs from the golden case by one known cell. Two tests compare
 * with the same stored file, so changing a cell in a row that reaches the output also means
 * changing that file. The MemoryMapNames tests need no workbook and check names derived from a
 * file name and the text of single cells.
 */
#include <gtest/gtest.h>

#include <xlsxwriter.h>

#include <filesystem>
#include <random>

#include "kvx/core/atomic_file.hpp"
#include "kvx/iec104/iec104_config.hpp"
#include "kvx/iec104/xml_from_xlsx.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(KVX_TEST_DATA_DIR) / "iec104";

class MemoryMap : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test runs apart, since TearDown removes the whole directory with
        // everything in it.
        dir_ = fs::temp_directory_path() / ("kvx-map-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A memory map: three heading rows, ten signal rows (rows 8 and 11 without a
    // kind), numbers, a formula with its cached value, texts needing escapes.
    // `skipped_text` goes into column D of row 8, which the filter skips.
    fs::path write_map(const std::string& extra_text = {}, const std::string& skipped_text = {}) {
        const fs::path path = dir_ / "VELT-ABC 14.13.2.3 memory map.xlsx";
        lxw_workbook* wb = workbook_new(path.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Map");
        for (int r = 0; r < 3; ++r) worksheet_write_string(ws, r, 3, "heading", nullptr);
        for (int i = 0; i < 10; ++i) {
            // Tests speak of spreadsheet rows while the library counts from zero: i = 0 is row 4
            // with r = 3, and i = 9 is row 13 with r = 12.
            const int row = 4 + i, r = row - 1;  // spreadsheet row, zero-based row
            std::string name = "Сигнал " + std::to_string(i);
            if (row == 5) name = "Вимикач \"Q1\"";
            if (row == 6) name = "A & B <C>";
            // Row 13 has a kind, so this text reaches the generator, unlike the text for row 8
            // below.
            if (row == 13 && !extra_text.empty()) name = extra_text;
            if (row == 8 && !skipped_text.empty()) name = skipped_text;
            worksheet_write_string(ws, r, 3, name.c_str(), nullptr);
            if (row == 7) worksheet_write_string(ws, r, 9, "рядок 1\nрядок 2", nullptr);
            // The library does not evaluate formulas but stores the value given here. The plain
            // number for this row would be 1024 + 5 = 1029, so 1033 in the output shows that the
            // cached result was read.
            if (row == 9) worksheet_write_formula_num(ws, r, 16, "=1000+33", nullptr, 1033);
            else worksheet_write_number(ws, r, 16, 1024 + i, nullptr);
            worksheet_write_number(ws, r, 17, 1, nullptr);
            worksheet_write_number(ws, r, 18, i, nullptr);
            worksheet_write_number(ws, r, 33, row == 4 ? 12.0 : 1001 + i, nullptr);
            worksheet_write_number(ws, r, 31, 1, nullptr);
            worksheet_write_number(ws, r, 32, 30, nullptr);
            if (row == 10) worksheet_write_number(ws, r, 34, 0.5, nullptr);
            if (row == 12) worksheet_write_string(ws, r, 34, "0.25", nullptr);
            if (row == 6) worksheet_write_number(ws, r, 35, 3, nullptr);
            // Column 36 decides whether a row is exported. Eight rows get a kind: row 12 an "f",
            // row 13 a "c" and the other six a "b".
            if (row != 8 && row != 11)
                worksheet_write_string(ws, r, 36, row == 12 ? "f" : row == 13 ? "c" : "b", nullptr);
        }
        // The file is written out only on closing, so the path must not be read before this call.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(MemoryMap, GeneratedFileMatchesTheGoldenBytes) {
    const auto sheet = kvx::read_active_sheet(kvx::read_file_bytes(write_map()));
    // The time stamp is passed in as fixed text, which keeps the output the same on every run and
    // allows a byte comparison.
    EXPECT_EQ(kvx::generate_104_bytes(sheet, "VELT-ABC", "14.13.2.3", "2025-03-01T14:05:09+02:00"),
              kvx::read_file_bytes(kData / "memory_map.expected.104"));
}

TEST_F(MemoryMap, ImportWritesALoadableFileAndHonoursTheOverwriteAnswer) {
    const auto input = write_map();
    // Called without an output path, import_excel writes templ.104, not the 0E0D0200.104 that
    // build_output_104_name proposes for this input name.
    const fs::path out = dir_ / "templ.104";
    ASSERT_TRUE(kvx::import_excel(input));  // default name beside the input
    const auto cfg = kvx::Iec104Config::from_file(out);
    EXPECT_EQ(cfg.encoding, "Windows-1251");
    // Ten rows less rows 8 and 11 leave eight. Index 1 below is row 5, whose quotation marks must
    // survive being escaped and parsed again.
    ASSERT_EQ(cfg.do_elements.size(), 8u);
    EXPECT_EQ(cfg.do_elements[1].get("descName"), "Вимикач \"Q1\"");
    EXPECT_EQ(std::string(cfg.info_element.attribute("model").value()), "VELT-default");

    const std::string before = kvx::read_file_bytes(out);
    int asked = 0;
    // A refusal must be asked for once, with the output path, and must leave the existing file
    // byte for byte as it was.
    EXPECT_FALSE(kvx::import_excel(input, out, "M", "1.0.0.0", [&](const fs::path& p) {
        ++asked;
        EXPECT_EQ(p, out);
        return false;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(kvx::read_file_bytes(out), before);
    EXPECT_TRUE(kvx::import_excel(input, out, "M", "2.0.0.0", [](const fs::path&) { return true; }));
    EXPECT_NE(kvx::read_file_bytes(out).find("fwDevice=\"2.0.0.0\""), std::string::npos);
}

TEST_F(MemoryMap, TextOutsideWindows1251FailsNamingTheCellAndWritesNothing) {
    // The Cyrillic letters exist in Windows-1251 but the snowflake, U+2744, does not. The name is
    // in column index 3 of row 13, hence D13 in the message.
    const auto input = write_map("Сніжинка ❄");
    const fs::path out = dir_ / "out.104";
    try {
        kvx::import_excel(input, out);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Комірка D13"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("U+2744"), std::string::npos) << e.what();
    }
    // The failure must come before the output is created, so that no partial file stays behind.
    EXPECT_FALSE(fs::exists(out));
}

TEST(MemoryMapNames, ProposedFromTheFileName) {
    struct Case {
        const char* file;
        const char* name;
        const char* model;
    } cases[] = {
        {"VELT-ABC 14.13.2.3 memory map.xlsx", "0E0D0200.104", "VELT-ABC 14.13.2.3"},
        {"dir/velt-abc (14.13.2.xx).xlsx", "0E0D0200.104", "VELT-xxxx 14.13.2.xx"},
        {"VELT-ABC (14.13.2.xx).xlsx", "0E0D0200.104", "VELT-ABC 14.13.2.xx"},
        {"VELT-F20 1.2.3.4.xlsx", "01020300.104", "VELT-F20 0.0.0.0"},  // version runs into the extension
        {"map.xlsx", "templ.104", "VELT-xxxx 0.0.0.0"},
        {"VELT-x 255.16.1 map.xlsx", "FF100100.104", "VELT-X 0.0.0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvx::build_output_104_name(c.file), c.name) << c.file;
        EXPECT_EQ(kvx::build_output_104_model(c.file), c.model) << c.file;
    }
}

TEST(MemoryMapNames, CellToText) {
    using K = kvx::XlsxCell::Kind;
    // Whole numbers lose their fraction and are written out in full, so 12.0 gives "12" and 1.5e16
    // gives all its digits. Fractions keep every digit needed to read the same double back, and
    // 0.0001 stays plain while 1e-05 takes an exponent.
    struct Case {
        kvx::XlsxCell cell;
        const char* text;
    } cases[] = {
        {{K::Empty, 0, ""}, ""},           {{K::Number, 12.0, ""}, "12"},      {{K::Number, -3.0, ""}, "-3"},
        {{K::Number, 0.5, ""}, "0.5"},     {{K::Number, 0.0001, ""}, "0.0001"}, {{K::Number, 1e-05, ""}, "1e-05"},
        {{K::Number, 0.1 + 0.2, ""}, "0.30000000000000004"}, {{K::Number, 1.5e16, ""}, "15000000000000000"},
        {{K::Number, 1.25e17, ""}, "125000000000000000"}, {{K::Number, 123.25, ""}, "123.25"},
        {{K::Bool, 1, ""}, "True"},        {{K::String, 0, "x y"}, "x y"},
    };
    for (const auto& c : cases) EXPECT_EQ(kvx::cell_to_str(c.cell), c.text) << c.text;
}

// Row 8 has no kind, so its text is dropped before the conversion to Windows-1251 could fail, and
// the golden bytes stay the same.
TEST_F(MemoryMap, TextOutsideWindows1251InASkippedRowDoesNotMatter) {
    const auto sheet = kvx::read_active_sheet(kvx::read_file_bytes(write_map({}, "Уставки ≥ 10 ❄")));
    EXPECT_EQ(kvx::generate_104_bytes(sheet, "VELT-ABC", "14.13.2.3", "2025-03-01T14:05:09+02:00"),
              kvx::read_file_bytes(kData / "memory_map.expected.104"));
}
