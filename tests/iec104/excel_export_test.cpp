/*
 * Exports signal tables to real .xlsx files and checks them with a second, independent reader,
 * openpyxl run through Python. A shared three-signal configuration is written to the fixture's
 * temporary path, turned back into JSON and compared cell by cell, together with table, style and
 * column widths. The failure test exports to the same path with and without a file already there.
 * Headings and error messages depend on the global language, so each test sets it before
 * exporting, and the teardown puts it back to English.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include <nlohmann/json.hpp>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/translate.hpp"
#include "kvx/iec104/excel_export.hpp"
#include "kvx/iec104/iec104_config.hpp"

namespace fs = std::filesystem;

namespace {

// Reads the workbook back with openpyxl (Debian's python3-openpyxl) as JSON.
nlohmann::json read_back(const fs::path& xlsx) {
    // Looking up the table by name raises an error when it is missing. Nothing is printed then,
    // and the JSON parser at the end of this function throws on the empty output. Empty cells come
    // back as null.
    const std::string script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
t = ws.tables['signals']
print(json.dumps({
  'sheets': wb.sheetnames,
  'rows': [[c.value for c in row] for row in ws.iter_rows()],
  'tables': list(ws.tables.keys()),
  'ref': t.ref, 'style': t.tableStyleInfo.name, 'stripes': t.tableStyleInfo.showRowStripes,
  'headers': [c.name for c in t.tableColumns],
  'widths': {k: v.width for k, v in ws.column_dimensions.items()},
}))
)";
    const fs::path script_file = xlsx.string() + ".py";
    kvx::write_file_atomic(script_file, script);
    const std::string cmd = "/usr/bin/python3 '" + script_file.string() + "' '" + xlsx.string() + "'";
    std::string out;
    {
        // The block closes the pipe before the script file is removed; pclose also waits for
        // Python to exit.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
    }
    fs::remove(script_file);
    return nlohmann::json::parse(out);
}

// The three signals cover empty values, a negative number, Cyrillic text and a line break inside a
// label. vType is set as well but is not among the seven exported columns.
kvx::Iec104Config sample_config() {
    auto cfg = kvx::Iec104Config::from_bytes("<SCL><DEVICE><CONFIG/><SIGNAL/></DEVICE></SCL>");
    cfg.add_entry({{"descName", "Вимикач Q1 увімкнено, положення"}, {"nIOA", "100"}, {"tGI", "1"}, {"tSpon", "30"},
                   {"vDb", ""}, {"nGroup", ""}, {"vType", "b"}, {"dataLabel", "a"}});
    cfg.add_entry({{"descName", "Ia"}, {"nIOA", "2001"}, {"tGI", "13"}, {"tSpon", "36"}, {"vDb", "0.5"},
                   {"nGroup", "16"}, {"vType", "f"}, {"dataLabel", "рядок 1\nрядок 2"}});
    cfg.add_entry({{"descName", "On"}, {"nIOA", "3001"}, {"tGI", "45"}, {"tSpon", "-1"}, {"vDb", ""},
                   {"nGroup", ""}, {"vType", "c"}, {"dataLabel", ""}});
    return cfg;
}

class ExcelExport : public ::testing::Test {
protected:
    void TearDown() override {
        kvx::set_language("EN");
        // The error code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove(path_, ec);
    }
    fs::path path_ = fs::temp_directory_path() / ("kvx-export-test-" + std::to_string(std::random_device{}()) + ".xlsx");
};

}  // namespace

TEST_F(ExcelExport, WorkbookReadsBackAsLaidOut) {
    // The second pass also exports over the workbook of the first, so replacing an existing file
    // is covered too.
    for (const char* lang : {"EN", "UA"}) {
        SCOPED_TRACE(lang);
        kvx::set_language(lang);
        ASSERT_NO_THROW(kvx::export_excel(path_, sample_config()));
        const auto wb = read_back(path_);
        EXPECT_EQ(wb["sheets"], nlohmann::json({"Table of signals"}));
        EXPECT_EQ(wb["tables"], nlohmann::json({"signals"}));
        // Seven columns, A to G, and four rows: the heading and three signals.
        EXPECT_EQ(wb["ref"], "A1:G4");
        EXPECT_EQ(wb["style"], "TableStyleMedium9");
        EXPECT_EQ(wb["stripes"], true);

        std::vector<std::string> headings;
        for (const char* key : {"descName", "nIOA", "tGI", "tSpon", "vDb", "nGroup", "dataLabel"})
            headings.push_back(kvx::tr(key));
        // Makes sure the sample really has a line break in a heading, so the comparisons below
        // show that it survives both in the cell and in the table's column name.
        EXPECT_NE(headings[2].find('\n'), std::string::npos);  // two-line heading
        EXPECT_EQ(wb["rows"][0], nlohmann::json(headings));
        EXPECT_EQ(wb["headers"], nlohmann::json(headings));
        // values are text, numbers included; empty values are empty cells
        EXPECT_EQ(wb["rows"][1], nlohmann::json({"Вимикач Q1 увімкнено, положення", "100", "1", "30", nullptr, nullptr, "a"}));
        EXPECT_EQ(wb["rows"][2], nlohmann::json({"Ia", "2001", "13", "36", "0.5", "16", "рядок 1\nрядок 2"}));
        EXPECT_EQ(wb["rows"][3][3], "-1");

        // width = max(longest text below the heading, 8) + 2 characters; the file
        // stores it with the column padding Excel adds (under one character)
        const std::map<std::string, double> expected = {{"A", 33}, {"B", 10}, {"C", 10}, {"D", 10},
                                                        {"E", 10}, {"F", 10}, {"G", 17}};
        // Characters count, not UTF-8 bytes. The longest name has 31, so A is 31 + 2 = 33. The
        // two-line label has 7 + 1 + 7 = 15 with its line break, so G is 17. The longest nIOA has
        // 4, is raised to 8 and gives 10.
        for (const auto& [col, width] : expected) {
            const double got = wb["widths"][col].get<double>();
            EXPECT_GE(got, width) << col;
            EXPECT_LT(got, width + 1) << col;
        }
    }
}

TEST_F(ExcelExport, FailuresAreReportedAndLeaveTheFileAsItWas) {
    auto too_long = sample_config();
    // One character over the limit, while the configuration below sits exactly on it. Index 1
    // counts from zero, so the message speaks of signal 2.
    too_long.set_field(1, "dataLabel", std::string(32768, 'x'));
    auto longest = sample_config();
    longest.set_field(1, "dataLabel", std::string(32767, 'x'));
    const auto empty = kvx::Iec104Config::from_bytes("<SCL><DEVICE><CONFIG/><SIGNAL/></DEVICE></SCL>");
    struct Case {
        const char* name;
        // A reference, so the configurations above must outlive the table of cases.
        const kvx::Iec104Config& document;
        const char* error;
    } cases[] = {
        {"no signals", empty, "The configuration has no signals to export"},
        {"a value longer than a cell holds", too_long,
         "Signal 2 (Ia), dataLabel: 32768 characters, more than an Excel cell holds (32767)"},
    };
    kvx::set_language("EN");  // the messages as written; the Ukrainian interface translates them
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the first round needs the path to be free, to show that a failed
        // export creates nothing. The second puts a file there and expects its bytes unchanged.
        for (const bool existing : {false, true}) {
            if (existing) kvx::write_file_atomic(path_, "keep me");
            try {
                kvx::export_excel(path_, c.document);
                // Reached only when the export did not throw. It records a failure without
                // throwing, so the handler below does not swallow it.
                ADD_FAILURE();
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            if (existing) EXPECT_EQ(kvx::read_file_bytes(path_), "keep me");
            else EXPECT_FALSE(fs::exists(path_));
        }
        // Frees the path again for the first round of the next case.
        fs::remove(path_);
    }
    // The longest value a cell holds is exported whole.
    kvx::export_excel(path_, longest);
    // Row 0 is the heading, so row 2 is the second signal, and column 6 is dataLabel. The text is
    // plain ASCII, so its size in bytes equals its number of characters.
    EXPECT_EQ(read_back(path_)["rows"][2][6].get<std::string>().size(), 32767u);
}
