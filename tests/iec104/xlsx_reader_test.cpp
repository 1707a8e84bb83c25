#include <gtest/gtest.h>

#include "kvx/iec104/xlsx_reader.hpp"
#include "kvx/packages/zip_archive.hpp"

using kvx::XlsxCell;

namespace {

// A hand-made workbook: the second sheet is active, parts use a namespace prefix,
// strings come shared (one with rich-text runs) and inline, one cell has no reference.
std::string handmade_workbook() {
    kvx::ZipWriter w;
    w.add("xl/workbook.xml", R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<x:bookViews><x:workbookView activeTab="1"/></x:bookViews>
<x:sheets><x:sheet name="First" sheetId="1" r:id="rId1"/><x:sheet name="Map" sheetId="2" r:id="rId2"/></x:sheets></x:workbook>)");
    w.add("xl/_rels/workbook.xml.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/../worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)");
    w.add("xl/sharedStrings.xml", R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><t>plain</t></si><si><r><t>ri</t></r><r><rPr/><t>ch</t></r><rPh><t>x</t></rPh></si>
<si><t xml:space="preserve"> </t></si></sst>)");
    w.add("xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)");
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
    EXPECT_EQ(sheet.cell(2, 34).kind, XlsxCell::Kind::Number);
    EXPECT_EQ(sheet.cell(2, 34).number, 12.0);
    EXPECT_EQ(sheet.cell(2, 35).number, 7.0);  // no reference: the next column
    EXPECT_EQ(sheet.cell(5, 1).text, "Сигнал");
    EXPECT_EQ(sheet.cell(5, 3).kind, XlsxCell::Kind::Bool);
    EXPECT_EQ(sheet.cell(5, 4).kind, XlsxCell::Kind::Error);
    EXPECT_EQ(sheet.cell(5, 5).text, "cached");
    EXPECT_EQ(sheet.cell(5, 6).kind, XlsxCell::Kind::Empty);
    EXPECT_EQ(sheet.cell(5, 7).text, " ");
    EXPECT_EQ(sheet.cell(99, 1).kind, XlsxCell::Kind::Empty);
}

TEST(XlsxReader, MalformedWorkbooksFailClearly) {
    const auto with_sheet = [](const std::string& sheet_xml) {
        kvx::ZipWriter w;
        w.add("xl/workbook.xml", R"(<workbook><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)");
        w.add("xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="rId1" Target="worksheets/s.xml"/></Relationships>)");
        w.add("xl/worksheets/s.xml", sheet_xml);
        return w.finish();
    };
    struct Case {
        std::string bytes;
        const char* message_part;
    } cases[] = {
        {"not a zip at all", "Not a readable XLSX workbook"},
        {with_sheet("<worksheet><sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>"), "no shared string"},
        {with_sheet("<worksheet><sheetData><row><c r=\"A0\"><v>1</v></c></row></sheetData></worksheet>"), "Bad cell reference"},
        {with_sheet("<worksheet><sheetData><row><c><v>x1</v></c></row></sheetData></worksheet>"), "Cell A1: not a number"},
        {with_sheet("<worksheet><sheetData><row><c>"), "Workbook part xl/worksheets/s.xml"},
        {with_sheet("<chartsheet/>"), "is not a worksheet"},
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

TEST(XlsxReader, ColumnLetters) {
    EXPECT_EQ(kvx::column_letters(1), "A");
    EXPECT_EQ(kvx::column_letters(26), "Z");
    EXPECT_EQ(kvx::column_letters(34), "AH");
    EXPECT_EQ(kvx::column_letters(16384), "XFD");
}
