/*
 * Builds small XLSX workbooks in memory as zip archives and reads their active sheet with
 * read_active_sheet. The reader goes from the workbook part through the relationships to the sheet
 * and the shared strings, then fills a sparse table of cells addressed by row and column, both
 * counted from 1. Texts are owned by the sheet and cells only refer to them, so a cell's text is
 * valid only while the sheet's texts live. The rest checks that oversized or malformed workbooks
 * end in an XlsxError naming the problem.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "kvx/iec104/xlsx_reader.hpp"
#include "kvx/packages/zip_archive.hpp"

using kvx::XlsxCell;

namespace {

// A hand-made workbook: the second sheet is active, parts use a namespace prefix,
// strings come shared (one with rich-text runs) and inline, one cell has no reference.
std::string handmade_workbook() {
    kvx::ZipWriter w;
    // activeTab counts from 0, so 1 selects the second sheet, Map. Its r:id leads to the part's
    // path through the relationships.
    w.add("xl/workbook.xml", R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<x:bookViews><x:workbookView activeTab="1"/></x:bookViews>
<x:sheets><x:sheet name="First" sheetId="1" r:id="rId1"/><x:sheet name="Map" sheetId="2" r:id="rId2"/></x:sheets></x:workbook>)");
    // The target of rId2 starts at the archive root and contains "..", so it has to be resolved
    // before it matches the name of a part.
    w.add("xl/_rels/workbook.xml.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/../worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)");
    // Cells refer to these by position from 0: "plain", then "ri" and "ch" joined to "rich", then
    // a single blank. The x inside rPh is a reading aid and not part of the value.
    w.add("xl/sharedStrings.xml", R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><t>plain</t></si><si><r><t>ri</t></r><r><rPr/><t>ch</t></r><rPh><t>x</t></rPh></si>
<si><t xml:space="preserve"> </t></si></sst>)");
    w.add("xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)");
    // G5 stands before D5, so cells must be placed by their reference and not by their order in
    // the row.
    w.add("xl/worksheets/sheet2.xml", R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>
<x:row r="2"><x:c r="B2" t="s"><x:v>1</x:v></x:c><x:c r="AH2"><x:v>12.0</x:v></x:c><x:c><x:v>7</x:v></x:c></x:row>
<x:row r="5"><x:c r="A5" t="inlineStr"><x:is><x:t>Сигнал</x:t></x:is></x:c><x:c r="C5" t="b"><x:v>1</x:v></x:c>
<x:c r="G5" t="s"><x:v>2</x:v></x:c><x:c r="D5" t="e"><x:v>#N/A</x:v></x:c><x:c r="E5" t="str"><x:f>A5</x:f><x:v>cached</x:v></x:c><x:c r="F5" s="3"/></x:row>
</x:sheetData></x:worksheet>)");
    return w.finish();
}

}  // namespace

TEST(XlsxReader, ReadsTheActiveSheetsValues) {
    const auto sheet = kvx::read_active_sheet(handmade_workbook());
    EXPECT_EQ(sheet.name, "Map");
    EXPECT_EQ(sheet.max_row(), 5);
    EXPECT_EQ(sheet.cell(2, 2).text, "rich");
    // AH is column 1 * 26 + 8 = 34.
    EXPECT_EQ(sheet.cell(2, 34).kind, XlsxCell::Kind::Number);
    EXPECT_EQ(sheet.cell(2, 34).number, 12.0);
    EXPECT_EQ(sheet.cell(2, 35).number, 7.0);  // no reference: the next column
    EXPECT_EQ(sheet.cell(5, 1).text, "Сигнал");
    EXPECT_EQ(sheet.cell(5, 3).kind, XlsxCell::Kind::Bool);
    EXPECT_EQ(sheet.cell(5, 4).kind, XlsxCell::Kind::Error);
    EXPECT_EQ(sheet.cell(5, 5).text, "cached");
    // F5 has a style but no value, which reads the same as a cell that does not exist.
    EXPECT_EQ(sheet.cell(5, 6).kind, XlsxCell::Kind::Empty);
    EXPECT_EQ(sheet.cell(5, 7).text, " ");
    // Asking for a row beyond the last one gives an empty cell and no error.
    EXPECT_EQ(sheet.cell(99, 1).kind, XlsxCell::Kind::Empty);
}

namespace {

// A workbook of one sheet, with shared strings when they are given.
std::string with_sheet(const std::string& sheet_xml, const std::string& strings_xml = {}) {
    // The relationships name a shared strings part even when none is added. Cells that need one
    // then fail, while sheets without shared strings still load.
    kvx::ZipWriter w;
    w.add("xl/workbook.xml", R"(<workbook><sheets><sheet name="S &amp; T" r:id="rId1"/></sheets></workbook>)");
    w.add("xl/_rels/workbook.xml.rels",
          R"(<Relationships><Relationship Id="rId1" Target="worksheets/s.xml"/>)"
          R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)");
    w.add("xl/worksheets/s.xml", sheet_xml);
    if (!strings_xml.empty()) w.add("xl/sharedStrings.xml", strings_xml);
    return w.finish();
}

std::string repeated(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// `rows` rows of `per_row` cells each, every cell `cell`.
std::string sheet_of(std::size_t rows, std::size_t per_row, std::string_view cell) {
    // Neither rows nor cells carry a reference, so the reader has to number both by counting.
    const std::string row = "<row>" + repeated(cell, per_row) + "</row>";
    return "<worksheet><sheetData>" + repeated(row, rows) + "</sheetData></worksheet>";
}

}  // namespace

TEST(XlsxReader, ASharedStringIsStoredOnceForAllItsCells) {
    // 20,000 cells showing one string of 64 KiB: kept once, not 1.3 GB of copies.
    const std::string big(64 << 10, 'x');
    auto sheet = kvx::read_active_sheet(with_sheet(sheet_of(200, 100, R"(<c t="s"><v>0</v></c>)"),
                                                         "<sst><si><t>" + big + "</t></si><si><t>y</t></si></sst>"));
    EXPECT_EQ(sheet.name, "S & T");
    // Both strings are kept, though no cell uses the second.
    ASSERT_EQ(sheet.texts.size(), 2u);
    std::size_t cells = 0;
    for (const auto& [row, columns] : sheet.rows)
        for (const auto& [column, cell] : columns) {
            ++cells;
            // Equal addresses prove that the cell refers to the stored string; comparing contents
            // would also accept copies.
            EXPECT_EQ(cell.text.data(), sheet.texts.front().data());
        }
    EXPECT_EQ(cells, 20000u);
    EXPECT_EQ(sheet.cell(200, 100).text, big);
    // The sheet moves with its texts.
    const kvx::XlsxSheet moved = std::move(sheet);
    // The cells refer to text owned by the sheet, so moving it must keep that text where the cells
    // expect it.
    EXPECT_EQ(moved.cell(1, 1).text.size(), big.size());
}

TEST(XlsxReader, WorkbooksBeyondWhatAMemoryMapNeedsEndInOneClearError) {
    // Each case is small as a file and would be large in memory.
    const auto distinct_strings = [] {
        std::string sst = "<sst>";
        // The leading number makes the 33 strings differ, so merging equal strings could not bring
        // them under the limit.
        for (int i = 0; i < 33; ++i) sst += "<si><t>" + std::to_string(i) + std::string(1 << 20, 'a') + "</t></si>";
        return sst + "</sst>";
    };
    const std::string one_cell = sheet_of(1, 1, "<c><v>1</v></c>");
    struct Case {
        const char* name;
        // A function and not a finished string, so a big workbook is built only when its case
        // runs.
        std::function<std::string()> bytes;
        const char* error;
    } cases[] = {
        {"shared strings of 33 MiB", [&] { return with_sheet(one_cell, distinct_strings()); },
         "Workbook part xl/sharedStrings.xml: the workbook holds more text than the 32 MiB a memory map could need"},
        {"one shared string of 33 MiB",
         [&] { return with_sheet(one_cell, "<sst><si><t>" + std::string(33 << 20, 'a') + "</t></si></sst>"); },
         "Workbook part xl/sharedStrings.xml: the workbook holds more text than the 32 MiB a memory map could need"},
        {"inline strings of 33 MiB",
         [&] { return with_sheet(sheet_of(33, 16, "<c t=\"inlineStr\"><is><t>" + std::string(1 << 16, 'a') + "</t></is></c>")); },
         "Workbook part xl/worksheets/s.xml: the workbook holds more text than the 32 MiB a memory map could need"},
        {"a million and one cells", [&] { return with_sheet(sheet_of(1001, 1000, "<c><v>1</v></c>")); },
         "Workbook part xl/worksheets/s.xml: more than 1000000 cells, more than a memory map could need"},
        {"a part larger than 64 MiB", [&] { return with_sheet(one_cell + std::string(65 << 20, ' ')); },
         "Workbook part xl/worksheets/s.xml: "},
    };
    // The sizes lie just over the limits: 33 * 16 cells of 64 KiB make 33 MiB of text, 1001 rows
    // of 1000 make 1,001,000 cells, and 65 MiB of blanks push the part beyond 64 MiB.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes();
        // Repeated characters pack so well that each archive stays under 1 MiB, which shows that
        // the size of the file itself says nothing about the memory needed.
        EXPECT_LT(bytes.size(), 1u << 20);
        try {
            kvx::read_active_sheet(bytes);
            ADD_FAILURE();
        } catch (const kvx::XlsxError& e) {
            // A prefix match: for the oversized part only the part's name is fixed, not the reason
            // after it.
            EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << e.what();
        }
    }
}

TEST(XlsxReader, MalformedWorkbooksFailClearly) {
    struct Case {
        std::string bytes;
        // Position is part of some messages: the cell with the value "x1" has no reference, so the
        // A1 reported for it comes from counting. The last case nests 100 levels against a limit
        // of 64.
        const char* message_part;
    } cases[] = {
        {"not a zip at all", "Not a readable XLSX workbook"},
        {with_sheet("<worksheet><sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>"), "no shared string"},
        {with_sheet("<worksheet><sheetData><row><c r=\"A0\"><v>1</v></c></row></sheetData></worksheet>"), "Bad cell reference"},
        {with_sheet("<worksheet><sheetData><row><c><v>x1</v></c></row></sheetData></worksheet>"), "Cell A1: not a number"},
        {with_sheet("<worksheet><sheetData><row><c>"), "Workbook part xl/worksheets/s.xml"},
        {with_sheet("<chartsheet/>"), "is not a worksheet"},
        {with_sheet("<!DOCTYPE worksheet [<!ENTITY e 'x'>]><worksheet><sheetData/></worksheet>"),
         "Workbook part xl/worksheets/s.xml: a DOCTYPE is not allowed in a workbook"},
        {with_sheet("<worksheet><sheetData><row><c t=\"str\"><v>&e;</v></c></row></sheetData></worksheet>"),
         "Workbook part xl/worksheets/s.xml: Entity 'e' not defined"},
        {with_sheet(repeated("<x>", 100) + repeated("</x>", 100)),
         "Workbook part xl/worksheets/s.xml: elements nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        try {
            kvx::read_active_sheet(c.bytes);
            ADD_FAILURE() << c.message_part;
        } catch (const kvx::XlsxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

// Letters count in base 26 without a zero: 26 is still Z, and 34 = 1 * 26 + 8 gives AH. XFD is 24
// * 676 + 6 * 26 + 4 = 16384, the last column of an XLSX sheet.
TEST(XlsxReader, ColumnLetters) {
    EXPECT_EQ(kvx::column_letters(1), "A");
    EXPECT_EQ(kvx::column_letters(26), "Z");
    EXPECT_EQ(kvx::column_letters(34), "AH");
    EXPECT_EQ(kvx::column_letters(16384), "XFD");
}
