/*
 * Loads XML into Iec104Config from a file or from bytes, edits the model and compares what
 * prepare_to_save returns with exact expected text. The model's entries and settings are views
 * into the loaded document, so an edit goes straight into the tree, and the save reads that tree
 * without changing it. Edits are also recorded as steps in history(), which undo and redo walk.
 * The time stamp is passed to the save by the caller, which is what makes its output comparable
 * byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "kvx/core/atomic_file.hpp"
#include "kvx/iec104/iec104_config.hpp"

namespace fs = std::filesystem;
using kvx::Iec104Config;

namespace {

const fs::path kData = fs::path(KVX_TEST_DATA_DIR) / "iec104";
// The save writes this text into INFO's created attribute; a clock value would differ on each run
// and no expected text could match it.
constexpr std::string_view kStamp = "2025-03-01T14:05:09+02:00";

// Expected texts are written with LF for reading, while the save ends its lines in CR LF. The
// argument must hold no CR LF yet, as that would become CR CR LF.
std::string crlf(std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Holds several things the save changes: a root attribute and a comment to drop, a created value
// "x" to replace and an empty SIGNAL to write in short form.
const char* const kMinimal = R"(<?xml version="1.0" encoding="utf-8"?>
<SCL a="1"><!-- note --><DEVICE id="7"><INFO model="M" created="x"/><CONFIG><APCI toutT0="30"/></CONFIG><SIGNAL/></DEVICE></SCL>)";

}  // namespace

TEST(Iec104Config, Windows1251InputIsWrittenBackExactlyAsUtf8) {
    const auto cfg = Iec104Config::from_file(kData / "cp1251_input.104");
    // The model keeps the encoding name of the input; the saved bytes are UTF-8 all the same.
    EXPECT_EQ(cfg.encoding, "Windows-1251");
    ASSERT_TRUE(cfg.file_path.has_value());
    EXPECT_EQ(cfg.prepare_to_save(kStamp), kvx::read_file_bytes(kData / "cp1251_input.expected.104"));
}

TEST(Iec104Config, ModelViewsFollowTheDocument) {
    auto cfg = Iec104Config::from_file(kData / "cp1251_input.104");
    ASSERT_EQ(cfg.do_elements.size(), 3u);
    // missing keys are appended after the existing ones, in signal-structure order
    const auto first = cfg.do_elements[0].items();
    // The signal structure has eleven keys and this entry brings nine of them, so the two it
    // lacks, dataLabel and vDb, land at indexes 9 and 10.
    ASSERT_EQ(first.size(), 11u);
    EXPECT_EQ(first[9].first, "dataLabel");
    EXPECT_EQ(first[10].first, "vDb");
    EXPECT_EQ(cfg.do_elements[0].get("descName"), "Вимикач \"Q1\" увімкнено");
    EXPECT_EQ(cfg.do_elements[1].get("dataLabel"), "рядок 1\nрядок 2 & <3>");
    ASSERT_EQ(cfg.config_elements.size(), 3u);
    EXPECT_STREQ(cfg.config_elements[1].name(), "APP");
    ASSERT_TRUE(cfg.info_element);
    EXPECT_STREQ(cfg.info_element.attribute("model").value(), "VELT-F20");

    // entries are live views of the document; saving leaves the model unchanged
    cfg.set_field(1, "tGI", "9");
    EXPECT_STREQ(cfg.do_elements[1].element().attribute("tGI").value(), "9");
    const auto saved = cfg.prepare_to_save(kStamp);
    EXPECT_NE(saved.find("tGI=\"9\""), std::string::npos);
    // The written text gets a createdBy of the program, but the attribute in memory still has its
    // loaded value. If the save wrote into the model, this check would fail.
    EXPECT_STREQ(cfg.info_element.attribute("createdBy").value(), "Generator templates");
    EXPECT_EQ(cfg.prepare_to_save(kStamp), saved);
}

TEST(Iec104Config, AddAndRemoveEntries) {
    auto cfg = Iec104Config::from_bytes(kMinimal);
    EXPECT_EQ(cfg.encoding, "utf-8");
    EXPECT_FALSE(cfg.file_path.has_value());
    // An added entry is saved with just the keys given here, whereas an entry read from a file is
    // filled up with the absent signal keys as empty attributes.
    cfg.add_entry({{"descName", "A"}, {"nIOA", "5"}});
    cfg.add_entry({{"descName", "B"}});
    // With two entries, -1 and 2 are the nearest indexes outside the list on either side; removing
    // there is ignored, without an exception.
    for (std::ptrdiff_t bad : {std::ptrdiff_t{-1}, std::ptrdiff_t{2}}) {
        cfg.remove_entry(bad);
        EXPECT_EQ(cfg.do_elements.size(), 2u);
    }
    // Entry B moves down to index 0, so an index held from before a removal may name another entry
    // afterwards.
    cfg.remove_entry(0);
    ASSERT_EQ(cfg.do_elements.size(), 1u);
    EXPECT_EQ(cfg.prepare_to_save(kStamp),
              crlf("<?xml version='1.0' encoding='utf-8'?>\n<SCL>\n  <DEVICE id=\"7\">\n"
                   "    <INFO model=\"M\" created=\"2025-03-01T14:05:09+02:00\" createdBy=\"VELT KVX v.2.0.10\" />\n"
                   "    <CONFIG>\n      <APCI toutT0=\"30\" />\n    </CONFIG>\n"
                   "    <SIGNAL>\n      <DO descName=\"B\" />\n    </SIGNAL>\n  </DEVICE>\n</SCL>"));
}

TEST(Iec104Config, SaveFormCases) {
    // The second case has two DEVICE elements. The first can be dropped because its CONFIG is as
    // empty as that of the last one, so no settings are lost; its missing SIGNAL is added at the
    // end. The third case shows that an absent INFO is not created.
    struct Case {
        const char* name;
        const char* input;
        const char* expected;  // with LF; compared after LF -> CR LF
    } cases[] = {
        {"empty signal list is short form; root attributes and comments dropped", kMinimal,
         "<?xml version='1.0' encoding='utf-8'?>\n<SCL>\n  <DEVICE id=\"7\">\n"
         "    <INFO model=\"M\" created=\"2025-03-01T14:05:09+02:00\" createdBy=\"VELT KVX v.2.0.10\" />\n"
         "    <CONFIG>\n      <APCI toutT0=\"30\" />\n    </CONFIG>\n    <SIGNAL />\n  </DEVICE>\n</SCL>"},
        {"other root children first, last DEVICE only, INFO children dropped",
         "<R><DEVICE n='1'><CONFIG/></DEVICE><X k='v'>text</X><DEVICE n='2'><INFO><Y/></INFO><CONFIG/><Z>a&amp;b</Z></DEVICE></R>",
         "<?xml version='1.0' encoding='utf-8'?>\n<R>\n  <X k=\"v\">text</X>\n  <DEVICE n=\"2\">\n"
         "    <INFO created=\"2025-03-01T14:05:09+02:00\" createdBy=\"VELT KVX v.2.0.10\" />\n"
         "    <CONFIG />\n    <Z>a&amp;b</Z>\n    <SIGNAL />\n  </DEVICE>\n</R>"},
        {"a carriage return in a value stays a reference, a line feed becomes CR LF",
         "<SCL><DEVICE><CONFIG>a&#13;b\nc</CONFIG></DEVICE></SCL>",
         "<?xml version='1.0' encoding='utf-8'?>\n<SCL>\n  <DEVICE>\n    <CONFIG>a&#13;b\nc</CONFIG>\n    <SIGNAL />\n"
         "  </DEVICE>\n</SCL>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cfg = Iec104Config::from_bytes(c.input);
        EXPECT_EQ(cfg.prepare_to_save(kStamp), crlf(c.expected));
    }
}

TEST(Iec104Config, EntriesOutsideTheSignalListAreWrittenOnceInIt) {
    // A damaged file with DO elements in CONFIG (one inside another), right
    // under DEVICE and in another root child: each is an entry, written once
    // in SIGNAL; a deleted one is gone; saving the saved file changes nothing.
    auto cfg = Iec104Config::from_bytes(
        "<R><X><DO a='1'/></X><DEVICE><CONFIG><APCI t='1'/><DO a='2'><DO a='3'/></DO></CONFIG><DO a='4'/>"
        "<SIGNAL><DO a='5'/></SIGNAL></DEVICE></R>");
    // Entries are collected in document order wherever they stand, so a='1' from the root child X
    // has index 0 and is the one removed next.
    ASSERT_EQ(cfg.do_elements.size(), 5u);
    cfg.remove_entry(0);
    const std::string saved = cfg.prepare_to_save(kStamp);
    for (const char* a : {"a=\"2\"", "a=\"3\"", "a=\"4\"", "a=\"5\""}) {
        const auto at = saved.find(a);
        // Three conditions: the entry is there, it stands after the opening SIGNAL tag, and it has
        // no second copy. If the tag were absent, find would give npos and the position test would
        // fail as well.
        EXPECT_TRUE(at != std::string::npos && at > saved.find("<SIGNAL>") && saved.find(a, at + 1) == std::string::npos)
            << a << " in\n" << saved;
    }
    EXPECT_EQ(saved.find("a=\"1\""), std::string::npos);
    EXPECT_NE(saved.find("<APCI t=\"1\" />"), std::string::npos);
    EXPECT_EQ(Iec104Config::from_bytes(saved).prepare_to_save(kStamp), saved);
}

TEST(Iec104Config, FailuresAreReported) {
    // Columns in the reference cases point just past the reference: in the first, &#0; fills
    // columns 28 to 31 and the error names 32. The koi8-r text has no CONFIG either, so its
    // message shows that the encoding is checked first.
    struct Case {
        const char* input;
        const char* message_part;
    } cases[] = {
        {"<SCL><DEVICE>", "XML parse error"},
        {"<SCL><DEVICE><INFO/></DEVICE></SCL>", "<CONFIG>"},
        {"<?xml version='1.0' encoding='koi8-r'?><SCL/>", "Unsupported XML encoding"},
        {"<SCL a='\xff'><CONFIG/></SCL>", "Invalid UTF-8"},
        // References the parser would turn into a NUL or into no UTF-8 at all.
        {"<SCL><DEVICE><INFO model='A&#0;B'/></DEVICE><CONFIG/></SCL>", "at line 1, column 32: xmlParseCharRef"},
        {"<SCL><CONFIG><APCI toutT0='&#x7FFFFFFF;'/></CONFIG></SCL>", "at line 1, column 40: xmlParseCharRef"},
    };
    for (const auto& c : cases) {
        try {
            Iec104Config::from_bytes(c.input);
            // Reached only when nothing was thrown; without it, an input that loads would pass
            // unnoticed.
            ADD_FAILURE() << c.input;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    // Settings the save form would leave out: the save refuses, nothing is written.
    for (const char* input : {"<SCL><DEVICE><SIGNAL><CONFIG/></SIGNAL></DEVICE></SCL>",
                              "<SCL><DEVICE><INFO><CONFIG/></INFO></DEVICE></SCL>",
                              "<SCL><DEVICE><CONFIG/></DEVICE><DEVICE/></SCL>"}) {
        try {
            // In the three inputs CONFIG stands in SIGNAL, which is rebuilt from the entries, in
            // INFO, whose children are dropped, or in a DEVICE that is not the last.
            Iec104Config::from_bytes(input).prepare_to_save(kStamp);
            ADD_FAILURE() << input;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("<CONFIG>"), std::string::npos) << e.what();
        }
    }
    // Loading needs a CONFIG but no DEVICE; the missing DEVICE matters only to the save.
    const auto no_device = Iec104Config::from_bytes("<SCL><CONFIG/></SCL>");
    EXPECT_FALSE(no_device.info_element);
    try {
        no_device.prepare_to_save(kStamp);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Не знайдено тег <DEVICE> у файлі.");
    }
}

TEST(Iec104Config, EveryEditUndoesAndRedoesToTheSavedBytes) {
    using Edit = void (*)(Iec104Config&);
    // Each pair gives the step name the history must report and the edit. The lambdas capture
    // nothing, which lets them convert to the plain function pointer Edit.
    const std::pair<const char*, Edit> cases[] = {
        {"change signal", [](Iec104Config& c) { c.set_field(0, "nIOA", "77"); }},
        {"change signal", [](Iec104Config& c) { c.set_field(1, "extra", "new key goes last"); }},
        {"change setting", [](Iec104Config& c) { c.set_setting(c.config_elements[0], "toutT0", "45"); }},
        {"change setting", [](Iec104Config& c) { c.set_setting(c.info_element, "model", "M2"); }},
        {"add signal", [](Iec104Config& c) { c.add_entry({{"descName", "C"}, {"nIOA", "9"}}); }},
        {"delete signal", [](Iec104Config& c) { c.remove_entry(0); }},
    };
    for (const auto& [step, edit] : cases) {
        SCOPED_TRACE(step);
        auto cfg = Iec104Config::from_bytes(kMinimal);
        cfg.add_entry({{"descName", "A"}, {"nIOA", "5"}});
        cfg.add_entry({{"descName", "B"}});
        // Drops the steps of the two additions, so that the edit under test is the only one in the
        // history.
        cfg.history().clear();
        // A move (the plug-in takes the loaded document) keeps the history working.
        Iec104Config moved = std::move(cfg);
        const std::string before = moved.prepare_to_save(kStamp);
        edit(moved);
        const std::string after = moved.prepare_to_save(kStamp);
        // If the edit changed nothing, the comparisons after undo and redo would hold without
        // proving anything.
        ASSERT_NE(after, before);
        EXPECT_EQ(moved.history().undo_name(), step);
        // The second round starts from a redone state and shows that redo leaves a step which can
        // be undone again.
        for (int round = 0; round < 2; ++round) {
            moved.history().undo();
            EXPECT_EQ(moved.prepare_to_save(kStamp), before);
            moved.history().redo();
            EXPECT_EQ(moved.prepare_to_save(kStamp), after);
        }
    }
}

TEST(Iec104Config, UndoOfADeleteBringsBackTheSameEntry) {
    auto cfg = Iec104Config::from_bytes(kMinimal);
    cfg.add_entry({{"descName", "A"}});
    cfg.add_entry({{"descName", "B"}});
    const pugi::xml_node a = cfg.do_elements[0].element();
    cfg.remove_entry(0);
    // B has moved to index 0 by now, so this edits B. The first undo restores its name and the
    // second brings back A in front of it.
    cfg.set_field(0, "descName", "B2");
    cfg.history().undo();
    cfg.history().undo();
    ASSERT_EQ(cfg.do_elements.size(), 2u);
    // Compares node handles, not contents: the deleted node itself returns, so a handle taken
    // before the deletion still refers to the entry.
    EXPECT_EQ(cfg.do_elements[0].element(), a);
    EXPECT_EQ(cfg.do_elements[1].get("descName"), "B");
}
