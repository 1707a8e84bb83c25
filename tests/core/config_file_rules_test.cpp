/*
 * Checks the rules for configuration file names: normal form of paths, upkeep of the recent files
 * list, names for saving, the colour key of an extension and the text line of a template. The
 * functions work on strings and lists passed in, so no files are needed.
 */
#include "kvx/core/config_file_rules.hpp"

#include <gtest/gtest.h>

using namespace kvx;

TEST(NormalizePath, FoldsDoubledSeparatorsAndDots) {
    struct Case { const char* in; const char* out; };
    // A slash at the end is dropped, except for the root, which would otherwise become empty.
    for (const Case c : {Case{"/a//b/./c.104", "/a/b/c.104"}, Case{"/a/x/../b.cid", "/a/b.cid"},
                         Case{"/a/b/", "/a/b"}, Case{"rel//x.104", "rel/x.104"}, Case{"/", "/"}}) {
        EXPECT_EQ(normalize_path(c.in), c.out) << c.in;
    }
}

TEST(RecentFiles, AddMovesToFrontKeepsLimitAndNormalForm) {
    std::vector<std::string> list{"/b.104", "/a.cid", "/c.104"};
    // The new path is normalised before the search, so "//a.cid" finds the existing "/a.cid" and
    // moves it to the front instead of adding a second entry.
    recent_files_add(list, "//a.cid", 10);
    EXPECT_EQ(list, (std::vector<std::string>{"/a.cid", "/b.104", "/c.104"}));
    // The fourth entry exceeds the limit of 3, and the last in the list, "/c.104", falls out.
    recent_files_add(list, "/d.104", 3);
    EXPECT_EQ(list, (std::vector<std::string>{"/d.104", "/a.cid", "/b.104"}));
    recent_files_add(list, "/e.104", 0);  // a limit below one still keeps the newest
    EXPECT_EQ(list, (std::vector<std::string>{"/e.104"}));
}

TEST(RecentFiles, RemoveDropsEveryEqualEntryWithoutNormalising) {
    std::vector<std::string> list{"/a.cid", "/b.104", "/a.cid", "//a.cid"};
    // The text is compared as it stands: both equal entries go, while "//a.cid" stays although it
    // names the same path.
    recent_files_remove(list, "/a.cid");
    EXPECT_EQ(list, (std::vector<std::string>{"/b.104", "//a.cid"}));
}

TEST(SavePath, LowerCasesTheNameAndAppendsTheDefaultExtension) {
    struct Case { const char* chosen; const char* ext; const char* out; };
    // Only the file name is lowered; the directory "/Work" keeps its capital. Lowering must also
    // handle Cyrillic letters, which a plain ASCII conversion would leave as they are.
    for (const Case c : {Case{"/Work/Relay.CID", ".cid", "/Work/relay.cid"},
                         Case{"/Work/site", ".104", "/Work/site.104"},
                         Case{"/Work/Підстанція.CID", ".cid", "/Work/підстанція.cid"},
                         Case{"/Work/ҐЄІЇ.104", ".104", "/Work/ґєії.104"}}) {
        EXPECT_EQ(save_path_from_dialog(c.chosen, c.ext), c.out) << c.chosen;
    }
}

TEST(SavePath, QuickSaveAppendsTheExtensionComparedExactly) {
    EXPECT_EQ(with_default_extension("x.icd", ".cid"), "x.icd.cid");
    // Case counts here, so "x.CID" gets a second extension, whereas the dialog rule above lowers
    // the name.
    EXPECT_EQ(with_default_extension("x.CID", ".cid"), "x.CID.cid");
    EXPECT_EQ(with_default_extension("x.cid", ".cid"), "x.cid");
}

TEST(RecentFileColor, MarkerFollowsTheExtensionInAnyCase) {
    struct Case { const char* path; const char* key; };
    // An extension without a known protocol gives an empty key.
    for (const Case c : {Case{"/a/b.104", "protocol_iec104"}, Case{"/a/B.CID", "protocol_iec61850"},
                         Case{"/a/b.icd", "protocol_iec61850"}, Case{"/a/b.IID", "protocol_iec61850"},
                         Case{"/a/b.dnp", "protocol_dnp3"}, Case{"/a/b.xml", ""}}) {
        EXPECT_EQ(recent_file_color_key(c.path), c.key) << c.path;
    }
}

TEST(TemplateLine, ModelPaddedVersionWildcardedDescriptionBracketed) {
    EXPECT_EQ(format_template_line("F21", "2.0.5.3"), "F21       (v.:2.0.5.x)");
    EXPECT_EQ(format_template_line("VELT-F21-LONG", "1.2.3.10", "CU <= 1.0.0.19"),
              "VELT-F21-LONG(v.:1.2.3.1x) [CU <= 1.0.0.19]");
    // The width counts letters and not UTF-8 bytes: four letters get six blanks, although they
    // take eight bytes.
    EXPECT_EQ(format_template_line("Реле", "1.0"), "Реле      (v.:1.x)");
    EXPECT_EQ(format_template_line("", ""), "          (v.:x)");
}
