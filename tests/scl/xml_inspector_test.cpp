// The XML inspector: extension lists, the file search, and the report of
// damaged files (the error's line and column, the context with the caret, the
// bytes around the error), file after file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "kvx/scl/schema_validator.hpp"
#include "kvx/scl/xml_inspector.hpp"
#include "kvx/testing/temp_dir.hpp"

namespace kvx::scl {
namespace {

namespace fs = std::filesystem;

// Runs the locator and the report writer together and collects the lines. An empty result means
// that the bytes are well-formed, as nothing is written then.
std::vector<std::string> report_of(const std::string& bytes) {
    std::vector<std::string> lines;
    const auto error = locate_xml_error(bytes);
    if (error) write_xml_error_report(bytes, *error, [&](const std::string& l) { lines.push_back(l); });
    return lines;
}

// Commas, semicolons and blanks all separate, in any number, and empty parts are dropped. A
// missing dot is added and case is folded, so ".cid" and ".CID" are one entry.
TEST(XmlInspector, ExtensionListsAreSetsOfDottedLowerCaseNames) {
    const std::set<std::string> expected{".cid", ".icd", ".xml", ".104"};
    EXPECT_EQ(parse_extensions("CID, icd;xml  .104"), expected);
    EXPECT_EQ(parse_extensions("  .cid,,;;.CID ; icd xml;.104  "), expected);
    EXPECT_EQ(parse_extensions(DEFAULT_INSPECT_EXTENSIONS),
              (std::set<std::string>{".cid", ".icd", ".iid", ".xml", ".104", ".dnp"}));
    EXPECT_TRUE(parse_extensions(" ,; ").empty());
}

TEST(XmlInspector, FilesAreFoundBelowTheFolderByTheirLastExtension) {
    testing::TempDir dir("inspect_find");
    for (const char* name : {"a.CID", "a.cid.bak", "z.104", "sub/deeper/b.Cid", "sub/c.txt"}) dir.write(name, "<x/>");
    // The match ignores case, and "a.cid.bak" is left out because only ".bak" counts as its
    // extension. The paths are compared in order, so the result must be sorted.
    EXPECT_EQ(find_files_by_extensions(dir.path(), parse_extensions(".cid")),
              (std::vector<fs::path>{dir.path() / "a.CID", dir.path() / "sub/deeper/b.Cid"}));
    EXPECT_EQ(find_files_by_extensions(dir.path(), parse_extensions("104 .bak")),
              (std::vector<fs::path>{dir.path() / "a.cid.bak", dir.path() / "z.104"}));
    // A folder that does not exist gives an empty list and does not throw.
    EXPECT_TRUE(find_files_by_extensions(dir.path() / "missing", parse_extensions(".cid")).empty());
}

TEST(XmlInspector, DamagedFilesShowTheErrorPlaceItsLinesAndItsBytes) {
    // `line` counts from 1, while `column` is the number of characters before the error place. In
    // "stray byte" seven characters precede the bad one, so the column is 7; in "truncated" the 7
    // points just past the end of the text.
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t line, column;
        std::string error_line;  // the context line marked ">>> "
        std::string around;
        std::string hex;
    };
    // The literals are split after \x01 because a hex escape takes all hex digits that follow, and
    // "cd" would become part of it. The rows also cover line ends: CRLF counts as one break and a
    // lone CR as one too. Bytes that are not valid UTF-8 appear in the context as U+FFFD, but
    // unchanged in the two byte lines.
    const Case cases[] = {
        {"stray byte", "<root>\n  <v>ab\x01" "cd</v>\n</root>\n", 2, 7, ">>> 2:   <v>ab\x01" "cd</v>",
         "Around bytes: b'  <v>ab\\x01cd</v>'", "Hex: 20 20 3c 76 3e 61 62 01 63 64 3c 2f 76 3e"},
        {"truncated", "<root>\r\n  <a>text</a>\r\n  <b>te", 3, 7, ">>> 3:   <b>te", "Around bytes: b'  <b>te'",
         "Hex: 20 20 3c 62 3e 74 65"},
        {"bad encoding", "<root>\n  <n>caf\xe9</n>\n</root>", 2, 8, ">>> 2:   <n>caf\xEF\xBF\xBD</n>",
         "Around bytes: b'  <n>caf\\xe9</n>'", "Hex: 20 20 3c 6e 3e 63 61 66 e9 3c 2f 6e 3e"},
        {"mismatched tag", "<root>\n  <a>text</b>\n</root>", 2, 13, ">>> 2:   <a>text</b>",
         "Around bytes: b'  <a>text</b>'", "Hex: 20 20 3c 61 3e 74 65 78 74 3c 2f 62 3e"},
        {"windows-1251 text", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r<r a='\xcf\xf0\xe8\xe4\xe0\xed'>x & y</r>",
         2, 17, ">>> 2: <r a='\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD'>x & y</r>",
         "Around bytes: b'<r a=\\'\\xcf\\xf0\\xe8\\xe4\\xe0\\xed\\'>x & y</r>'",
         "Hex: 3c 72 20 61 3d 27 cf f0 e8 e4 e0 ed 27 3e 78 20 26 20 79 3c 2f 72 3e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = locate_xml_error(c.bytes);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->line, c.line);
        EXPECT_EQ(error->column, c.column);
        const std::vector<std::string> lines = report_of(c.bytes);
        // Only the error line starts with ">>> ", so it is found by that mark. The check that
        // follows must stop the case before the iterator is used.
        const auto marked = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with(">>> "); });
        ASSERT_NE(marked, lines.end());
        EXPECT_EQ(*marked, c.error_line);
        // The caret stands under the character at the error column.
        const std::string prefix = ">>> " + std::to_string(c.line) + ": ";
        // In "stray byte" the prefix ">>> 2: " has 7 characters and the column is 7, so 14 blanks
        // come before the caret.
        EXPECT_EQ(*(marked + 1), std::string(prefix.size() + c.column, ' ') + "^");
        ASSERT_GE(lines.size(), 2u);
        // The byte lines close the report, so they are taken from its end, however many context
        // lines there are.
        EXPECT_EQ(lines[lines.size() - 2], c.around);
        EXPECT_EQ(lines.back(), c.hex);
    }
}

TEST(XmlInspector, AnUnescapedAmpersandOnLineFiveGivesLinesTwoToEight) {
    std::string bytes = "<?xml version=\"1.0\"?>\n<root>\n";
    for (int i = 3; i <= 9; ++i) bytes += i == 5 ? "  <c>x & y</c>\n" : "  <v>" + std::to_string(i) + "</v>\n";
    bytes += "</root>\n";
    EXPECT_EQ(report_of(bytes), (std::vector<std::string>{
                                    "XML ERROR: xmlParseEntityRef: no name: line 5, column 8",
                                    "",
                                    "--- CONTEXT ---",
                                    "    2: <root>",
                                    "    3:   <v>3</v>",
                                    "    4:   <v>4</v>",
                                    ">>> 5:   <c>x & y</c>",
                                    "               ^",
                                    "    6:   <v>6</v>",
                                    "    7:   <v>7</v>",
                                    "    8:   <v>8</v>",
                                    "",
                                    "--- BYTE INFO ---",
                                    "Around bytes: b'  <c>x & y</c>'",
                                    "Hex: 20 20 3c 63 3e 78 20 26 20 79 3c 2f 63 3e",
                                }));
}

TEST(XmlInspector, ByteWindowTakesTwentyBytesOnEachSideWithinTheLine) {
    // The ampersand has index 33 (3 for the tag and 30 letters), so the error is at index 34.
    // Twenty bytes each way cover 14 to 53: 19 times "a", the ampersand, the blank and 19 times
    // "b". The tags at both ends fall outside.
    const std::string bytes = "<r>" + std::string(30, 'a') + "& " + std::string(30, 'b') + "</r>";
    const std::vector<std::string> lines = report_of(bytes);
    ASSERT_GE(lines.size(), 2u);
    // The parser stops at the blank after "&" (column 34).
    EXPECT_EQ(lines[0], "XML ERROR: xmlParseEntityRef: no name: line 1, column 34");
    EXPECT_EQ(lines[lines.size() - 2], "Around bytes: b'" + std::string(19, 'a') + "& " + std::string(19, 'b') + "'");
}

TEST(XmlInspector, EveryFileOfTheFolderIsReportedAndTheEmptyOneHasNoContext) {
    testing::TempDir dir("inspect_folder");
    dir.write("a_empty.cid", "");
    dir.write("b_ok.104", "<?xml version=\"1.0\"?>\n<root/>\n");
    dir.write("c_prefix.xml", "<p:root/>");
    std::vector<std::string> lines;
    // The folder holds one empty, one good and one badly prefixed file. Their names begin with a,
    // b and c, which fixes the order of the report.
    const InspectSummary summary = inspect_folder(dir.path(), parse_extensions(DEFAULT_INSPECT_EXTENSIONS),
                                                  [&](const std::string& l) { lines.push_back(l); });
    const std::string rule(100, '=');
    const std::string a = (dir.path() / "a_empty.cid").string(), b = (dir.path() / "b_ok.104").string(),
                      c = (dir.path() / "c_prefix.xml").string();
    // The list of files comes first, then one block per file. The empty file keeps its section
    // headings with nothing under them. An undeclared namespace prefix counts as an error,
    // although the tags themselves are balanced.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Found files: 3", "", a, b, c,
                         "", rule, "FILE: " + a, "SIZE: 0", "XML ERROR: Document is empty: line 1, column 0", "",
                         "--- CONTEXT ---", "", "--- BYTE INFO ---", "Around bytes: ", "Hex: ",
                         "", rule, "FILE: " + b, "SIZE: 30", "XML OK",
                         "", rule, "FILE: " + c, "SIZE: 9",
                         "XML ERROR: Namespace prefix p on root is not defined: line 1, column 7", "",
                         "--- CONTEXT ---", ">>> 1: <p:root/>", std::string(7 + 7, ' ') + "^", "",
                         "--- BYTE INFO ---", "Around bytes: b'<p:root/>'", "Hex: 3c 70 3a 72 6f 6f 74 2f 3e"}));
    EXPECT_EQ(summary.files, 3u);
    EXPECT_EQ(summary.ill_formed, 2u);
    EXPECT_FALSE(summary.all_well_formed());

    lines.clear();
    // With no matching files the summary counts as well-formed, and only the heading and a blank
    // line are written.
    EXPECT_TRUE(inspect_folder(dir.path(), parse_extensions(".none"), [&](const std::string& l) { lines.push_back(l); })
                    .all_well_formed());
    EXPECT_EQ(lines, (std::vector<std::string>{"Found files: 0", ""}));
}

TEST(XmlInspector, UnreadableAndOversizedFilesAreNamedAndTheCheckGoesOn) {
    testing::TempDir dir("inspect_unreadable");
    const fs::path big = dir.write("a_big.cid", "");
    // Extending the file puts it one byte over the limit without writing its contents from the
    // test.
    fs::resize_file(big, MAX_XML_TOOL_FILE_BYTES + 1);
    const fs::path locked = dir.write("b_locked.cid", "<r/>");
    fs::permissions(locked, fs::perms::none);
    // Permission bits do not stop root from reading, so under root only the oversized file is
    // counted as not read; for other users it is two.
    const bool root_reads_all = ::geteuid() == 0;
    dir.write("c_ok.cid", "<r/>");
    std::vector<std::string> lines;
    const InspectSummary summary = inspect_folder(dir.path(), {".cid"}, [&](const std::string& l) { lines.push_back(l); });
    // Compares whole lines, so the text passed in must be complete.
    auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has("NOT READ: the file has " + std::to_string(MAX_XML_TOOL_FILE_BYTES + 1) +
                    " bytes, more than the limit of 512 MiB"));
    // The good file sorts last, so its entry shows that the two before it did not end the run.
    EXPECT_TRUE(has("FILE: " + (dir.path() / "c_ok.cid").string()));
    // Files that could not be read are still part of the total.
    EXPECT_EQ(summary.files, 3u);
    EXPECT_EQ(summary.not_read, root_reads_all ? 1u : 2u);
    fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
}  // namespace kvx::scl
