/*
 * Checks the builders that turn a folder of template sources into a package, one for IEC 104 files
 * and one for IEC 61850 version folders. Most tests write a small source tree to a scratch folder,
 * build from it and read the result back, either as the raw manifest or through
 * TemplatePackageReader, so that builder and reader are held to one format. Failed builds are
 * judged by their message, with error_of turning the exception into text. The last test runs both
 * builders on the shipped sources.
 */
#include <gtest/gtest.h>

#include <regex>

#include "kvx/packages/package_builders.hpp"
#include "kvx/packages/sha256.hpp"
#include "kvx/packages/template_package_reader.hpp"
#include "kvx/packages/zip_archive.hpp"
#include "package_test_util.hpp"

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Reads the manifest straight from the archive, past the checks of TemplatePackageReader, and
// keeps the key order, which the tests below compare.
Json manifest_of(const fs::path& pkg) {
    kvx::ZipReader r(kvx::read_file_bytes(pkg));
    return Json::parse(r.read("manifest.json"));
}

}  // namespace

TEST(PackageBuilders, VersionNameHelpers) {
    EXPECT_TRUE(kvx::is_version_dir("0E0D0203"));
    // A plain word, one digit short, one too many, a letter that is no hexadecimal digit, and
    // nothing: a version folder has exactly eight hexadecimal digits.
    for (const char* name : {"templates", "0E0D020", "0E0D02030", "0E0D02G3", ""}) EXPECT_FALSE(kvx::is_version_dir(name)) << name;
    // Each pair of digits is one part: 0E is 14, 0D is 13, 02 is 2 and 03 is 3. Text of another
    // shape comes back unchanged.
    EXPECT_EQ(kvx::hex_version_to_dotted("0E0D0203"), "14.13.2.3");
    EXPECT_EQ(kvx::hex_version_to_dotted("0102030A"), "1.2.3.10");
    EXPECT_EQ(kvx::hex_version_to_dotted("0E0D02"), "0E0D02");
    EXPECT_EQ(kvx::hex_version_to_dotted("0E0D02XY"), "0E0D02XY");

    using Limits = std::pair<std::optional<std::string>, std::optional<std::string>>;
    const std::set<std::string> both = {"0E0D0200", "0E0D0201"}, alone = {"0E0D0200"};
    EXPECT_EQ(kvx::get_comm_unit_limits("0E0D0200", both), (Limits{std::nullopt, "1.0.0.18"}));
    EXPECT_EQ(kvx::get_comm_unit_limits("0E0D0201", both), (Limits{"1.0.0.19", std::nullopt}));
    EXPECT_EQ(kvx::get_comm_unit_limits("0E0D0200", alone), (Limits{}));
    EXPECT_EQ(kvx::get_comm_unit_limits("0E0D0202", both), (Limits{}));
}

TEST(PackageBuilders, Iec104PackageIsDeterministicAndReadable) {
    kvx::test::TempDir src, out;
    src.write("b.104", kvx::test::iec104_template("VELT F20", "14.13.2.3"));
    src.write("A.104", kvx::test::iec104_template("VELT-Л10", "1.0.0.xx"));
    const auto p1 = out.path() / "one.pkg", p2 = out.path() / "two.pkg";
    kvx::build_templates_package(src.path(), p1);
    kvx::build_templates_package(src.path(), p2);

    kvx::ZipReader r1(kvx::read_file_bytes(p1)), r2(kvx::read_file_bytes(p2));
    EXPECT_EQ(r1.names(), (std::vector<std::string>{"files/A.104", "files/b.104", "manifest.json"}));
    for (const auto& name : r1.names())
        if (name != "manifest.json") EXPECT_EQ(r1.read(name), r2.read(name)) << name;
    auto m1 = manifest_of(p1), m2 = manifest_of(p2);
    // The creation time is the one field that may differ between two builds, which is also why
    // manifest.json is left out of the byte comparison above.
    m1.erase("created"), m2.erase("created");
    EXPECT_EQ(m1, m2);

    const Json m = manifest_of(p1);
    EXPECT_FALSE(m.contains("packageType"));
    const auto& first = m["templates"][0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : first.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "file", "fileName", "model", "fwDevice", "fwComm", "cfgVersion",
                                              "createdBy", "sha256"}));
    // The id joins model and fwDevice with an underscore. A blank in the model becomes an
    // underscore too, as in VELT_F20, while non-ASCII letters stay.
    EXPECT_EQ(first["id"], "VELT-Л10_1.0.0.xx");
    EXPECT_EQ(m["templates"][1]["id"], "VELT_F20_14.13.2.3");
    EXPECT_EQ(first["sha256"], kvx::sha256_bytes(kvx::read_file_bytes(src.path() / "A.104")));
    // the manifest is indented by two blanks and keeps non-ASCII text as it is
    const std::string raw = r1.read("manifest.json");
    EXPECT_NE(raw.find("\n  \"version\": 1,"), std::string::npos);
    EXPECT_NE(raw.find("VELT-Л10"), std::string::npos);

    EXPECT_EQ(kvx::TemplatePackageReader(p1).get_valid_templates().size(), 2u);
}

TEST(PackageBuilders, Iec104BuildFailures) {
    kvx::test::TempDir empty, no_info, out;
    EXPECT_EQ(error_of([&] { kvx::build_templates_package(empty.path(), out.path() / "x.pkg"); }),
              "У вказаній папці немає XML-файлів");
    no_info.write("ok.104", kvx::test::iec104_template("M", "1.0.0.0"));
    no_info.write("plain.104", "<SCL><DEVICE/></SCL>");
    EXPECT_EQ(error_of([&] { kvx::build_templates_package(no_info.path(), out.path() / "x.pkg"); }),
              "У файлі plain.104 не знайдено тег INFO");
    no_info.write("plain.104", "<SCL><DEVICE>");
    EXPECT_TRUE(error_of([&] { kvx::build_templates_package(no_info.path(), out.path() / "x.pkg"); })
                    .starts_with("Некоректний XML у файлі plain.104: "));
    EXPECT_FALSE(fs::exists(out.path() / "x.pkg"));  // a failed build leaves nothing behind
}

TEST(PackageBuilders, Iec61850PackageLayout) {
    kvx::test::TempDir src, out;
    // The .CID file becomes the main file; the .icd and .DAT files beside it are listed with it
    // under files. The folder name gives the firmware version and the nameplate gives the model.
    src.write("0E0D0200/TEMPLATE.CID", kvx::test::cid_with_nameplate("VELT-F20"));
    src.write("0E0D0200/TEMPLATE.icd", kvx::test::cid_with_nameplate("VELT-F20"));
    src.write("0E0D0200/F20.DAT", "dat");
    src.write("0E0D0201/t.cid", kvx::test::cid_with_nameplate(""));
    src.write("templates/x.cid", "ignored");
    src.write("notes.txt", "ignored");
    const auto pkg = out.path() / "61850.pkg";
    kvx::build_61850_templates_package(src.path(), pkg);
    const Json m = manifest_of(pkg);
    EXPECT_EQ(m["packageType"], "iec61850_templates");
    ASSERT_EQ(m["templates"].size(), 2u);
    const auto& a = m["templates"][0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : a.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "file", "fileName", "model", "fwDevice", "fwComm",
                                              "commUnitMinVersion", "commUnitMaxVersion", "createdBy", "sha256",
                                              "deviceVersion", "directory", "cidFile", "files", "vendor", "swRev",
                                              "ldNs"}));
    EXPECT_EQ(a["id"], "VELT-F20_14.13.2.0");
    EXPECT_EQ(a["file"], "templates/0E0D0200/TEMPLATE.CID");
    EXPECT_TRUE(a["commUnitMinVersion"].is_null());
    EXPECT_EQ(a["commUnitMaxVersion"], "1.0.0.18");
    // The nameplate holds this value with blanks around it; they are trimmed.
    EXPECT_EQ(a["swRev"], "14.13.2");
    EXPECT_EQ(a["vendor"], "VELT");
    EXPECT_EQ(a["ldNs"], "IEC 61850-7-4:2007");
    ASSERT_EQ(a["files"].size(), 3u);
    EXPECT_EQ(a["files"][0]["fileName"], "F20.DAT");
    EXPECT_EQ(a["files"][0]["size"], 3);
    const auto& b = m["templates"][1];
    EXPECT_EQ(b["model"], "0E0D0201");  // empty nameplate model: the folder name
    EXPECT_EQ(b["commUnitMinVersion"], "1.0.0.19");

    kvx::TemplatePackageReader reader(pkg);
    const auto valid = reader.get_valid_templates();
    ASSERT_EQ(valid.size(), 2u);
    EXPECT_EQ(reader.read_template_files(valid[0]).size(), 3u);
}

TEST(PackageBuilders, Iec61850BuildFailures) {
    kvx::test::TempDir none, two, out;
    none.write("templates/a.cid", "x");
    EXPECT_EQ(error_of([&] { kvx::build_61850_templates_package(none.path(), out.path() / "x.pkg"); }),
              "У вказаній папці немає директорій версій IEC61850");
    two.write("0E0D0200/a.cid", kvx::test::cid_with_nameplate("M"));
    // The extension counts in either case, so the folder has two CID files.
    two.write("0E0D0200/b.CID", kvx::test::cid_with_nameplate("M"));
    EXPECT_EQ(error_of([&] { kvx::build_61850_templates_package(two.path(), out.path() / "x.pkg"); }),
              "У папці 0E0D0200 має бути рівно один CID файл, знайдено: 2");
    // The source now has a version folder, so the build gets past the first check and fails
    // because that folder is empty.
    fs::create_directories(none.path() / "01020304");
    EXPECT_EQ(error_of([&] { kvx::build_61850_templates_package(none.path(), out.path() / "x.pkg"); }),
              "Папка 01020304 не містить файлів");
}

TEST(PackageBuilders, NameplateIsTakenFromTheFirstNamPltInTheRootNamespace) {
    // The first block has the right name in another namespace and must be passed over; the third
    // is in the right one but comes too late. In the second, d gives the model although a model
    // entry stands beside it, and the empty vendor value reads as an empty string.
    const std::string prefixed = R"(<s:SCL xmlns:s="http://www.iec.ch/61850/2003/SCL" xmlns:o="urn:other">
<o:DOI name="NamPlt"><o:DAI name="d"><o:Val>wrong</o:Val></o:DAI></o:DOI>
<s:DOI name="NamPlt"><s:DAI name="vendor"><s:Val/></s:DAI><s:DAI name="model"><s:Val>A</s:Val></s:DAI><s:DAI name="d"><s:Val>B</s:Val></s:DAI></s:DOI>
<s:DOI name="NamPlt"><s:DAI name="d"><s:Val>later</s:Val></s:DAI></s:DOI></s:SCL>)";
    const auto info = kvx::extract_namplt_from_cid(prefixed, "p.cid");
    EXPECT_EQ(info.model, "B");
    EXPECT_EQ(info.vendor, "");
    EXPECT_TRUE(error_of([] { kvx::extract_namplt_from_cid("<SCL>", "bad.cid"); }).starts_with("Некоректний CID у файлі bad.cid: "));
}

// The packages shipped with the program: every template names the firmware it
// is for in dotted decimal, as the template list and the device check read it;
// a ".104" template is named after that version in eight hexadecimal digits.
TEST(ShippedTemplates, FirmwareVersionsAreDottedDecimal) {
    const fs::path sources = fs::path(KVX_SOURCE_DIR) / "templates" / "src";
    kvx::test::TempDir out;
    kvx::build_templates_package(sources / "iec104", out.path() / "iec104.pkg");
    kvx::build_61850_templates_package(sources / "iec61850", out.path() / "iec61850.pkg");
    // regex_match() must cover the whole text, so a placeholder such as 1.0.0.xx fails.
    const std::regex dotted(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");
    for (const char* package : {"iec104.pkg", "iec61850.pkg"}) {
        const auto items = kvx::TemplatePackageReader(out.path() / package).get_valid_templates();
        EXPECT_FALSE(items.empty()) << package;
        for (const auto& item : items) {
            // A missing field reads as an empty string, which then fails the pattern instead of
            // throwing.
            const std::string fw = item.value("fwDevice", ""), file = item.value("fileName", "");
            SCOPED_TRACE(std::string(package) + " " + file);
            EXPECT_TRUE(std::regex_match(fw, dotted)) << fw;
            // A file 0E0D0203.104 must state 14.13.2.3. In the 61850 package the version is the
            // folder's name, not the file's.
            if (std::string_view(package) == "iec104.pkg")
                EXPECT_EQ(kvx::hex_version_to_dotted(fs::path(file).stem().string()), fw);
        }
    }
}
