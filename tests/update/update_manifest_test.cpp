/*
 * Checks the manifest parser and the version comparison on texts held in memory, with no server or
 * files. Valid manifests are built from one minimal text, and malformed ones are paired with the
 * exact message expected, so rewording an error in the parser means changing the table here.
 */
#include <gtest/gtest.h>

#include <kvx/update/update_error.hpp>
#include <kvx/update/update_manifest.hpp>

#include <string>

namespace kvx {
namespace {

const std::string SUM(64, 'a');

// The extra text is spliced in just before the closing brace, so it must be empty or begin with a
// comma, as in , "mandatory": true.
std::string manifest_with(const std::string& extra) {
    return R"({"app": "VELT_KVX", "version": "2.0.11", "package_url": "p.zip", "sha256": ")" + SUM + "\"" + extra + "}";
}

TEST(UpdateManifest, ReadsEveryKey) {
    const UpdateManifest m = parse_update_manifest(
        manifest_with(R"(, "mandatory": true, "notes": "Нові шаблони", "updater_url": "u.exe", "updater_sha256": ")" +
                      std::string(64, 'F') + "\""));
    EXPECT_EQ(m.app, "VELT_KVX");
    EXPECT_EQ(m.version, "2.0.11");
    EXPECT_EQ(m.package_url, "p.zip");
    EXPECT_EQ(m.sha256, SUM);
    EXPECT_TRUE(m.mandatory);
    EXPECT_EQ(m.notes, "Нові шаблони");
    EXPECT_EQ(m.updater_url, "u.exe");
    // Upper-case hex digits are accepted and kept as written, not folded to lower case.
    EXPECT_EQ(m.updater_sha256, std::string(64, 'F'));
    // With the optional keys absent, parsing still succeeds and the fields take these defaults.
    const UpdateManifest bare = parse_update_manifest(manifest_with(""));
    EXPECT_FALSE(bare.mandatory);
    EXPECT_EQ(bare.notes, "");
    EXPECT_EQ(bare.updater_url, "");
}

TEST(UpdateManifest, RefusesEveryMalformedManifestWithItsReason) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Some rows break more than one rule and so fix the order of the checks: the deeply nested
    // object also lacks app, yet depth is what gets reported. The last row holds a byte that is
    // not valid UTF-8, which counts as bad JSON.
    const Case cases[] = {
        {"{\"app\": ", "Manifest is not valid JSON"},
        {"[1, 2]", "Manifest is not a JSON object"},
        {R"({"a": {"b": {"c": {"d": {"e": 1}}}}})", "Manifest is nested too deeply"},
        {R"({"version": "1", "package_url": "p", "sha256": ")" + SUM + "\"}", "Manifest key is missing: app"},
        {R"({"app": "VELT_KVX", "package_url": "p", "sha256": ")" + SUM + "\"}", "Manifest key is missing: version"},
        {R"({"app": 5, "version": "1", "package_url": "p", "sha256": ")" + SUM + "\"}",
         "Manifest key must be a string: app"},
        {manifest_with(R"(, "mandatory": "yes")"), "Manifest key must be a boolean: mandatory"},
        {manifest_with(R"(, "notes": ["a"])"), "Manifest key must be a string: notes"},
        {R"({"app": "VELT_KVX", "version": "2.0.x", "package_url": "p", "sha256": ")" + SUM + "\"}",
         "Version is not numeric: 2.0.x"},
        {R"({"app": "VELT_KVX", "version": "2.0", "package_url": "p", "sha256": "abc"})",
         "Manifest key is not a SHA-256 checksum: sha256"},
        {manifest_with(R"(, "updater_sha256": "zz")"), "Manifest key is not a SHA-256 checksum: updater_sha256"},
        {"{\"app\": \"\xff\"}", "Manifest is not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_update_manifest(c.text);
            // Reached only when parsing did not throw. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << "accepted";
        } catch (const UpdateError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.kind(), UpdateErrorKind::Check);
        }
    }
}

TEST(UpdateManifest, ComparesDottedVersionsNumerically) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Parts compare as numbers, so 2.0.10 is above 2.0.9 although it sorts lower as text. Absent
    // parts count as zero, which makes 2.1 equal to 2.1.0, and the first differing part decides,
    // so 0.0.1 beats 0.0.0.9.
    const Case cases[] = {{"2.0.10", "2.0.9", 1}, {"2.0.9", "2.0.10", -1}, {"2.1", "2.1.0", 0},
                          {"2.0.10", "2.0.10", 0}, {"3", "2.99.99", 1},    {"0.0.1", "0.0.0.9", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compare_versions(c.a, c.b), c.expected);
    }
    // In order: an empty part, a letter, an empty text, a sign, a trailing space, and a number too
    // large for 64 bits. Each must throw instead of being read as some version.
    for (const char* bad : {"2..1", "2.a", "", "-1.0", "2.0 ", "99999999999999999999999.1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(compare_versions(bad, "1"), UpdateError);
    }
}

}  // namespace
}  // namespace kvx
