// Files built to take far more memory than their size: each ends in one clear
// error from the command-line tool, which runs with a bounded address space.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "../support/cli_run.hpp"
#include "kvx/packages/zip_archive.hpp"
#include "kvx/testing/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// The tool with its libraries takes some 60 MB of address space before it reads
// anything; 512 MB leave room for the largest input the loaders accept while a
// copy per cell or per nesting level would go far beyond.
constexpr std::size_t kMemoryBound = std::size_t{512} << 20;

std::string repeated(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

std::string workbook(const std::string& sheet_xml, const std::string& strings_xml) {
    kvx::ZipWriter w;
    w.add("xl/workbook.xml", R"(<workbook><sheets><sheet name="Map" r:id="rId1"/></sheets></workbook>)");
    w.add("xl/_rels/workbook.xml.rels",
          R"(<Relationships><Relationship Id="rId1" Target="worksheets/s.xml"/>)"
          R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)");
    w.add("xl/worksheets/s.xml", sheet_xml);
    w.add("xl/sharedStrings.xml", strings_xml);
    return w.finish();
}

// A memory map of 50,000 signals whose name is one shared string of 64 KiB:
// kept once it is 64 KiB, copied per cell 3.2 GB, written per signal 3.2 GB.
std::string shared_strings_bomb() {
    std::string sheet = "<worksheet><sheetData>";
    for (int r = 4; r < 50004; ++r) {
        const std::string n = std::to_string(r);
        sheet += "<row r=\"" + n + "\"><c r=\"D" + n + "\" t=\"s\"><v>0</v></c><c r=\"Q" + n + "\"><v>1</v></c>" +
                 "<c r=\"AH" + n + "\"><v>1</v></c><c r=\"AK" + n + "\"><v>1</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    return workbook(sheet, "<sst><si><t>" + std::string(64 << 10, 'x') + "</t></si></sst>");
}

// A template package whose manifest nests a million arrays.
std::string deep_manifest_package() {
    kvx::ZipWriter w;
    w.add("manifest.json", "{\"templates\": " + repeated("[", 1000000) + repeated("]", 1000000) + "}");
    return w.finish();
}

}  // namespace

TEST(HostileFiles, EachEndsInOneClearErrorWithinTheMemoryBound) {
    kvx::testing::TempDir dir("hostile_files");
    // A sparse file of the given size: large as the loaders see it, no room on disk.
    const auto sparse = [&](const std::string& name, std::uintmax_t size) {
        const fs::path p = dir.write(name, "");
        fs::resize_file(p, size);
        return kvx::test::quoted(p);
    };
    const auto file = [&](const std::string& name, const std::string& bytes) {
        return kvx::test::quoted(dir.write(name, bytes));
    };
    const std::string out = kvx::test::quoted(dir.path() / "out");
    struct Case {
        const char* name;
        std::string args;
        std::string error;  // the one line on stderr, after "velt-kvx-cli: "
    } cases[] = {
        {"shared-strings bomb", "104 from-xlsx " + file("bomb.xlsx", shared_strings_bomb()) + " " + out,
         "The generated file would be larger than 64 MiB, the limit of a \".104\" file"},
        {"deep JSON in a package manifest", "pkg list " + file("deep.pkg", deep_manifest_package()),
         "Помилка читання manifest: JSON nested deeper than 64 levels"},
        {"SCL file over 512 MiB", "scl info " + sparse("big.cid", (std::uintmax_t{512} << 20) + 1),
         "the file has 536870913 bytes, more than the limit of 512 MiB"},
        {"\".104\" file over 64 MiB", "104 save " + sparse("big.104", (std::uintmax_t{64} << 20) + 1) + " " + out,
         "the file has 67108865 bytes, more than the limit of 64 MiB"},
        {"workbook over 64 MiB", "104 from-xlsx " + sparse("big.xlsx", std::uintmax_t{5} << 30) + " " + out,
         "the file has 5368709120 bytes, more than the limit of 64 MiB"},
        {"package over 256 MiB", "pkg list " + sparse("big.pkg", std::uintmax_t{1} << 40),
         "Помилка читання manifest: the file has 1099511627776 bytes, more than the limit of 256 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = kvx::test::run_cli(c.args, kMemoryBound);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.output, "velt-kvx-cli: " + c.error + "\n");
        EXPECT_FALSE(fs::exists(dir.path() / "out"));
    }
}
