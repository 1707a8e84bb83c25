/*
 * Checks how TemplatePackageReader treats sound, damaged and odd packages. The tests write
 * archives with ZipWriter, so that the manifest and the stored bytes can be made to disagree in
 * one chosen way, and then compare two paths: get_valid_templates() leaves out a template it
 * refuses without an error, while the read methods throw TemplatePackageError with a message. The
 * checksums in the manifests come from sha256_bytes(), which is itself tested against known
 * digests.
 */
#include <gtest/gtest.h>

#include "kvx/packages/sha256.hpp"
#include "kvx/packages/template_package_reader.hpp"
#include "kvx/packages/zip_archive.hpp"
#include "package_test_util.hpp"

using kvx::TemplatePackageError;
using kvx::TemplatePackageReader;
using Json = nlohmann::ordered_json;

namespace {

struct Stored {
    std::string name;
    std::string bytes;
};

// A package with the given entries and a manifest listing `items`.
std::string package_bytes(const std::vector<Stored>& files, const Json& manifest) {
    kvx::ZipWriter w;
    for (const auto& f : files) w.add(f.name, f.bytes);
    w.add("manifest.json", manifest.dump(2));
    return w.finish();
}

// The sum is the caller's, so a test can state one that does not match the stored bytes.
Json item_104(const std::string& file, const std::string& sum) {
    return Json{{"id", file}, {"file", "files/" + file}, {"fileName", file}, {"sha256", sum}};
}

// Other exception types pass through and fail the test, so zip and JSON errors too must arrive as
// TemplatePackageError.
std::string message_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const TemplatePackageError& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(kvx::sha256_bytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(kvx::sha256_bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(TemplatePackageReader, ValidTemplatesAndVerifiedReads) {
    kvx::test::TempDir dir;
    const std::string good = "<SCL/>", altered = "<SCL a='1'/>";
    Json manifest = {{"version", 1}, {"templates", Json::array()}};
    auto& t = manifest["templates"];
    t.push_back(item_104("good.104", kvx::sha256_bytes(good)));
    t.push_back(item_104("altered.104", kvx::sha256_bytes("<SCL/>")));
    // The digest is right but in capitals, and the template is still refused: sums are compared as
    // lower-case text.
    t.push_back(item_104("upper.104", [&] {
        auto s = kvx::sha256_bytes(good);
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }()));
    t.push_back(item_104("empty.104", kvx::sha256_bytes("")));
    t.push_back(item_104("missing.104", kvx::sha256_bytes(good)));
    t.push_back(Json{{"file", "files/good.104"}});  // no sum
    const auto pkg = dir.write("t.pkg", package_bytes({{"files/good.104", good},
                                                        {"files/altered.104", altered},
                                                        {"files/upper.104", good},
                                                        {"files/empty.104", ""}},
                                                       manifest));
    TemplatePackageReader reader(pkg);
    // The constructor leaves the manifest unread; it is loaded when first needed.
    EXPECT_FALSE(reader.manifest().has_value());
    const auto valid = reader.get_valid_templates();
    ASSERT_EQ(valid.size(), 1u);
    EXPECT_EQ(valid[0], t[0]);
    EXPECT_EQ(reader.read_template_xml(t[0]), good);
    EXPECT_EQ(message_of([&] { reader.read_template_xml(t[1]); }), "Шаблон пошкоджений або змінений: altered.104");

    // An item without a files list yields one record, made from the item itself.
    const auto records = reader.read_template_files(t[0]);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "files/good.104");
    EXPECT_EQ(records[0].fileName, "good.104");
    EXPECT_EQ(records[0].data, good);
    EXPECT_EQ(records[0].size, good.size());
}

TEST(TemplatePackageReader, OneAlteredFileFailsTheWholeTemplate) {
    kvx::test::TempDir dir;
    const std::string cid = "<SCL/>", dat = "data", bad = "changed";
    const Json files = Json::array({Json{{"fileName", "a.cid"}, {"path", "templates/X/a.cid"}, {"size", 6}, {"sha256", kvx::sha256_bytes(cid)}},
                                    Json{{"fileName", "B.DAT"}, {"path", "templates/X/B.DAT"}, {"size", 4}, {"sha256", kvx::sha256_bytes(dat)}}});
    const Json item = {{"file", "templates/X/a.cid"}, {"fileName", "a.cid"}, {"sha256", kvx::sha256_bytes(cid)}, {"files", files}};
    const Json manifest = {{"templates", Json::array({item})}};
    const auto ok = dir.write("ok.pkg", package_bytes({{"templates/X/a.cid", cid}, {"templates/X/B.DAT", dat}}, manifest));
    const auto records = TemplatePackageReader(ok).read_template_files(item);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].fileName, "B.DAT");
    EXPECT_EQ(records[1].data, dat);

    // The manifest is the same as before; only the stored bytes of B.DAT change, so its sum no
    // longer fits.
    const auto broken = dir.write("bad.pkg", package_bytes({{"templates/X/a.cid", cid}, {"templates/X/B.DAT", bad}}, manifest));
    TemplatePackageReader reader(broken);
    // The list does not check the sums of the further files, so a template found here can still
    // fail in read_template_files(), which throws and returns no partial set.
    EXPECT_EQ(reader.get_valid_templates().size(), 1u);  // the main file is intact
    EXPECT_EQ(message_of([&] { reader.read_template_files(item); }), "Файл шаблону пошкоджений або змінений: B.DAT");
}

TEST(TemplatePackageReader, DamagedOrMissingPackagesGiveTheirMessages) {
    kvx::test::TempDir dir;
    // A sound archive whose manifest has no templates key. Losing its last 10 bytes breaks the end
    // record, at least 22 bytes long, by which a zip is opened. Used whole at the end of the test,
    // it shows that the missing key means an empty list.
    const std::string valid = package_bytes({}, Json{{"version", 1}});
    struct Case {
        std::string name;
        std::filesystem::path path;
        std::string expected_prefix;
    } cases[] = {
        {"missing", dir.path() / "none.pkg", "Файл пакета не знайдено: " + (dir.path() / "none.pkg").string()},
        {"text file", dir.write("text.pkg", "just some text\n"), "Пошкоджений пакет шаблонів"},
        {"truncated", dir.write("cut.pkg", valid.substr(0, valid.size() - 10)), "Пошкоджений пакет шаблонів"},
        {"empty file", dir.write("empty.pkg", ""), "Пошкоджений пакет шаблонів"},
        {"folder", dir.path(), "Помилка читання manifest: "},
        {"no manifest", dir.write("nomani.pkg", [] {
             kvx::ZipWriter w;
             w.add("files/a.104", "<SCL/>");
             return w.finish();
         }()), "У пакеті відсутній manifest.json"},
        {"invalid json", dir.write("json.pkg", [] {
             kvx::ZipWriter w;
             w.add("manifest.json", "{not json");
             return w.finish();
         }()), "Помилка читання manifest: "},
    };
    for (const auto& c : cases) {
        // Construction and listing share one lambda, so the test holds whichever of the two
        // throws.
        const auto msg = message_of([&] { TemplatePackageReader(c.path).get_valid_templates(); });
        EXPECT_TRUE(msg.starts_with(c.expected_prefix)) << c.name << ": " << msg;
        // A prefix ending in a colon promises a reason, so some text must follow it.
        if (c.expected_prefix.ends_with(": ")) EXPECT_GT(msg.size(), c.expected_prefix.size()) << c.name;
    }
    const auto no_list = dir.write("nolist.pkg", valid);
    EXPECT_TRUE(TemplatePackageReader(no_list).get_valid_templates().empty());
}

TEST(TemplatePackageReader, ZipBombIsRefusedWithAClearError) {
    kvx::test::TempDir dir;
    // 2u << 20 is 2 MiB of zeros, which compression shrinks to under 20000 bytes: the size of the
    // package says nothing about what it unpacks to.
    const std::string huge(2u << 20, '\0');
    const Json item = item_104("bomb.104", kvx::sha256_bytes(huge));
    const auto pkg = dir.write("bomb.pkg", package_bytes({{"files/bomb.104", huge}}, Json{{"templates", Json::array({item})}}));
    ASSERT_LT(std::filesystem::file_size(pkg), 20000u);
    // 2 MiB is over the first limit of 1 MiB and under the second of 4 MiB, so the first one
    // refuses it. The sum in the manifest is right and plays no part.
    TemplatePackageReader reader(pkg, kvx::ZipLimits{1u << 20, 4u << 20});
    EXPECT_TRUE(reader.get_valid_templates().empty());
    EXPECT_NE(message_of([&] { reader.read_template_xml(item); }).find("beyond the allowed size"), std::string::npos);
}

TEST(TemplatePackageReader, FileNamesThatArePathsAreRefused) {
    // The names no checksum covers become device paths on a factory restore.
    kvx::test::TempDir dir;
    const std::string cid = "<SCL/>", dat = "data";
    // One name is bad at a time while the sums and sizes stay right, so a refusal can only come
    // from the name.
    auto item_with = [&](const std::string& item_name, const std::string& file_name) {
        const Json files = Json::array(
            {Json{{"fileName", "a.cid"}, {"path", "templates/X/a.cid"}, {"size", 6}, {"sha256", kvx::sha256_bytes(cid)}},
             Json{{"fileName", file_name}, {"path", "templates/X/B.DAT"}, {"size", 4}, {"sha256", kvx::sha256_bytes(dat)}}});
        return Json{{"file", "templates/X/a.cid"}, {"fileName", item_name}, {"sha256", kvx::sha256_bytes(cid)}, {"files", files}};
    };
    // These are a step to the parent folder, the two dot names, an empty name, both kinds of
    // slash, a drive colon, and a line break that would start a new line wherever the name is put
    // into a line-based command.
    const char* const refused[] = {"../INIT.CID", "..", ".", "", "sub/B.DAT", "sub\\B.DAT", "C:B.DAT", "B.DAT\r\nDELE INIT.CID"};
    for (const char* name : refused) {
        // Either place spoils the whole item: even read_template_xml(), which returns just the
        // main file, refuses it for a bad name in the files list.
        for (const bool in_item : {false, true}) {
            SCOPED_TRACE(std::string(name) + (in_item ? " as the item's name" : " as a file's name"));
            const Json item = in_item ? item_with(name, "B.DAT") : item_with("a.cid", name);
            const auto pkg = dir.write("p.pkg", package_bytes({{"templates/X/a.cid", cid}, {"templates/X/B.DAT", dat}},
                                                              Json{{"templates", Json::array({item})}}));
            TemplatePackageReader reader(pkg);
            EXPECT_TRUE(reader.get_valid_templates().empty());
            const std::string message = "Недопустиме ім'я файлу шаблону: \"" + std::string(name) + "\"";
            EXPECT_EQ(message_of([&] { reader.read_template_files(item); }), message);
            EXPECT_EQ(message_of([&] { reader.read_template_xml(item); }), message);
        }
    }
    // A name holding two dots is still a plain name.
    const Json item = item_with("a.cid", "B..DAT");
    const auto pkg = dir.write("ok.pkg", package_bytes({{"templates/X/a.cid", cid}, {"templates/X/B.DAT", dat}},
                                                       Json{{"templates", Json::array({item})}}));
    EXPECT_EQ(TemplatePackageReader(pkg).read_template_files(item)[1].fileName, "B..DAT");
}

TEST(TemplatePackageReader, AnEmptyMainFileIsNoTemplate) {
    kvx::test::TempDir dir;
    // The sum is that of an empty text and so matches; both read methods must still refuse the
    // file, with the same message.
    const Json item = item_104("empty.104", kvx::sha256_bytes(""));
    const auto pkg = dir.write("e.pkg", package_bytes({{"files/empty.104", ""}}, Json{{"templates", Json::array({item})}}));
    TemplatePackageReader reader(pkg);
    EXPECT_TRUE(reader.get_valid_templates().empty());
    EXPECT_EQ(message_of([&] { reader.read_template_xml(item); }), "Шаблон порожній: empty.104");
    EXPECT_EQ(message_of([&] { reader.read_template_files(item); }), "Шаблон порожній: empty.104");
}
