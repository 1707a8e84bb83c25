// The "pkg" commands of velt-kvx-cli on packages built from the shipped template
// sources, including packages damaged after the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "../support/cli_run.hpp"
#include "kvx/packages/sha256.hpp"
#include "kvx/packages/zip_archive.hpp"
#include "package_test_util.hpp"

namespace fs = std::filesystem;

namespace {

using kvx::test::quoted;

kvx::test::CliRun cli(const std::string& args) { return kvx::test::run_cli(args); }
std::string q(const fs::path& p) { return quoted(p); }

// Flips one byte inside the stored (compressed) data of an archive entry.
std::string flip_in_entry(std::string archive, const std::string& entry) {
    // The first match is the name in the entry's local header, since the central directory, which
    // repeats the names, stands at the end of a zip.
    const auto name_pos = archive.find(entry);
    EXPECT_NE(name_pos, std::string::npos);
    // A local header has 30 fixed bytes before the name, the last two of them the little-endian
    // length of the extra field that follows the name.
    const size_t header = name_pos - 30;
    const size_t extra = static_cast<unsigned char>(archive[header + 28]) | (static_cast<unsigned char>(archive[header + 29]) << 8);
    // The data begin after the name and the extra field. For an 11-character name and no extra
    // field the byte changed is name_pos + 16, the sixth of the data. Headers and lengths stay as
    // they were, so the archive still opens and only the content is wrong.
    archive[name_pos + entry.size() + extra + 5] ^= 0x20;
    return archive;
}

const fs::path kSources = fs::path(KVX_SOURCE_DIR) / "templates" / "src";

}  // namespace

TEST(CliPkg, BuildListVerifyAndDamage) {
    kvx::test::TempDir dir;
    const fs::path pkg = dir.path() / "iec104.pkg", pkg2 = dir.path() / "again.pkg";
    ASSERT_EQ(cli("pkg build-104 " + q(kSources / "iec104") + " " + q(pkg)).code, 0);
    ASSERT_EQ(cli("pkg build-104 " + q(kSources / "iec104") + " " + q(pkg2)).code, 0);
    const auto listed = cli("pkg list " + q(pkg));
    ASSERT_EQ(listed.code, 0) << listed.output;
    // The manifests may differ in their creation time, yet the two lists must be equal.
    EXPECT_EQ(cli("pkg list " + q(pkg2)).output, listed.output);
    const auto all = nlohmann::json::parse(listed.output);
    // The damage below needs a second template, names[1] and all[1].
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(cli("pkg verify " + q(pkg)).code, 0);

    // damage the second template only
    std::vector<std::string> names;
    // directory_iterator gives no fixed order. The sorted names must follow the order of the list,
    // as names[1] is damaged and entry 1 is then expected to be gone.
    for (fs::directory_entry e : fs::directory_iterator(kSources / "iec104")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    const fs::path damaged = dir.write("damaged.pkg", flip_in_entry(kvx::read_file_bytes(pkg), "files/" + names[1]));
    const auto after = cli("pkg list " + q(damaged));
    // The list command leaves the damaged template out and still exits with 0; verify reports it
    // and exits with 1.
    ASSERT_EQ(after.code, 0) << after.output;
    auto expected = all;
    expected.erase(1);
    EXPECT_EQ(nlohmann::json::parse(after.output), expected);
    const auto verify = cli("pkg verify " + q(damaged));
    EXPECT_EQ(verify.code, 1);
    EXPECT_NE(verify.output.find("ALTERED  " + all[1]["id"].get<std::string>()), std::string::npos) << verify.output;
}

TEST(CliPkg, Iec61850PackageFromTheShippedSources) {
    kvx::test::TempDir dir;
    const fs::path pkg = dir.path() / "iec61850.pkg";
    ASSERT_EQ(cli("pkg build-61850 " + q(kSources / "iec61850") + " " + q(pkg)).code, 0);
    const auto listed = nlohmann::json::parse(cli("pkg list " + q(pkg)).output);
    ASSERT_FALSE(listed.empty());
    for (const auto& t : listed) {
        // contains() is also true for a null value, so a template with no lower limit passes.
        EXPECT_TRUE(t.contains("deviceVersion"));
        EXPECT_TRUE(t.contains("commUnitMinVersion"));
    }
    EXPECT_EQ(cli("pkg verify " + q(pkg)).code, 0);
}

TEST(CliPkg, BadPackagePathsGiveTheirMessages) {
    kvx::test::TempDir dir;
    const auto text = dir.write("text.pkg", "not a package");
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {(dir.path() / "none.pkg").string(), "velt-kvx-cli: Файл пакета не знайдено: " + (dir.path() / "none.pkg").string()},
        {text.string(), "velt-kvx-cli: Пошкоджений пакет шаблонів"},
        {dir.path().string(), "velt-kvx-cli: Помилка читання manifest: "},
    };
    for (const auto& c : cases) {
        for (const char* command : {"list", "verify"}) {
            const auto r = cli(std::string("pkg ") + command + " " + q(c.path));
            EXPECT_EQ(r.code, 1) << r.output;
            // Only the start is compared, because the manifest message goes on with a reason after
            // its colon.
            EXPECT_TRUE(r.output.starts_with(c.message)) << r.output;
        }
    }
}

// The empty file has the right checksum in the manifest, so its emptiness alone makes list drop it
// and verify fail.
TEST(CliPkg, VerifyFailsWhereListDropsATemplate) {
    kvx::test::TempDir dir;
    const std::string good = kvx::test::iec104_template("VELT-A", "1.2.3.4");
    auto item = [](const std::string& id, const std::string& name, const std::string& bytes) {
        return nlohmann::ordered_json{{"id", id}, {"file", "files/" + name}, {"fileName", name},
                                      {"sha256", kvx::sha256_bytes(bytes)}};
    };
    kvx::ZipWriter zip;
    zip.add("files/good.104", good);
    zip.add("files/empty.104", "");
    // The inner list holds two objects, not key and value pairs, so the JSON library makes it an
    // array.
    zip.add("manifest.json", nlohmann::ordered_json{{"version", 1},
                                                    {"templates", {item("good", "good.104", good),
                                                                   item("empty", "empty.104", "")}}}
                                 .dump(2));
    const fs::path pkg = dir.write("t.pkg", zip.finish());
    const auto listed = nlohmann::json::parse(cli("pkg list " + q(pkg)).output);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["id"], "good");
    const auto verify = cli("pkg verify " + q(pkg));
    EXPECT_EQ(verify.code, 1);
    EXPECT_NE(verify.output.find("OK       good\n"), std::string::npos) << verify.output;
    EXPECT_NE(verify.output.find("ALTERED  empty: Шаблон порожній: empty.104\n"), std::string::npos) << verify.output;
}

TEST(CliPkg, HelpPrintsTheUsageOnly) {
    for (const char* asked : {"pkg --help", "pkg -h", "pkg help"}) {
        const auto r = cli(asked);
        EXPECT_EQ(r.code, 0) << asked;
        // Starting with the usage line also means that no error prefix stands before it, as one
        // does in the failures above.
        EXPECT_TRUE(r.output.starts_with("  pkg build-104 DIR OUT.pkg")) << r.output;
    }
}
