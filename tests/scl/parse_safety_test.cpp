#include <gtest/gtest.h>

#include <chrono>

#include "kvx/scl/iec61850_config.hpp"
#include "scl_test_util.hpp"

namespace kvx::scl {
namespace {

std::string billion_laughs() {
    std::string dtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE SCL [\n<!ENTITY lol \"lol\">\n";
    std::string prev = "lol";
    for (int i = 1; i <= 9; ++i) {
        std::string name = "lol" + std::to_string(i);
        dtd += "<!ENTITY " + name + " \"";
        for (int k = 0; k < 10; ++k) dtd += "&" + prev + ";";
        dtd += "\">\n";
        prev = name;
    }
    dtd += "<!ENTITY ext SYSTEM \"file:///etc/passwd\">\n]>\n";
    return dtd + "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><IED name=\"&lol9;&ext;\"/><Header>&lol9;</Header></SCL>";
}

TEST(SclParse, BadInputGivesClearErrors) {
    struct Case {
        const char* label;
        std::string bytes;
        const char* error_part;
    };
    std::vector<Case> cases = {
        {"empty", "", "No document element"},
        {"blanks only", "  \n ", "No document element"},
        {"not well-formed", "<SCL><IED></SCL>", "XML parse error"},
        {"first line without <", "SCL xmlns=\"x\"><Header/></SCL>", "XML parse error"},
        {"repeated attribute", "<SCL a=\"1\" a=\"2\"/>", "repeated"},
        {"element without local name", "<SCL><IED/><BD: name=\"x\"/></SCL>", "invalid element name"},
        {"two colons in a name", "<SCL><p:a:b/></SCL>", "invalid element name"},
        {"attribute without local name", "<SCL><IED p:=\"x\"/></SCL>", "XML parse error"},
        {"invalid UTF-8", "<SCL desc=\"\xC3\x28\"/>", "invalid UTF-8"},
        {"bytes that are no byte order mark", "\xFF\xFF\xFF\xF9<SCL/>", "invalid UTF-8"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"EBCDIC-XY\"?><SCL/>", "unsupported encoding"},
        // Character references to what is no XML character would be decoded
        // into a NUL or into bytes that are no UTF-8, and saved so.
        {"reference past the last code point", "<SCL desc=\"a &#233555555555555555555; b\"/>",
         "invalid character reference at line 1, column 14"},
        {"hex reference past the last code point", "<SCL>&#x110000;</SCL>", "invalid character reference"},
        {"reference to NUL", "<SCL desc=\"a&#0;b\"/>", "invalid character reference"},
        {"reference to a control character", "<SCL>&#x1;</SCL>", "invalid character reference"},
        {"reference to a surrogate", "<SCL desc=\"&#xD800;\"/>", "invalid character reference"},
        {"reference to U+FFFE", "<SCL desc=\"&#65534;\"/>", "invalid character reference"},
        {"reference after markup-like values", "<SCL a=\"x<!--y\" b='<?' c=\"1>2\" desc=\"&#0;\"/>",
         "invalid character reference at line 1, column 38"},
        {"UTF-16 text with a reference past the last code point",
         std::string("\xFF\xFE<\0S\0C\0L\0>\0&\0#\0x\0""1\0""1\0""0\0""0\0""0\0""0\0;\0<\0/\0S\0C\0L\0>\0", 48),
         "invalid character reference"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            Iec61850Config::from_bytes(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const SclParseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error_part), std::string::npos) << e.what();
        }
    }
}

// An error is placed as an editor shows it: line and column counted from 1,
// columns in characters, in the text as written (the parser's own rewriting of
// line ends inside values, of name ends and of Windows line ends changes nothing).
TEST(SclParse, ErrorsNameLineAndColumn) {
    const std::pair<std::string, std::string> cases[] = {
        {"<SCL>\n  <IED name=\"a\nb\"\n   desc=\"x\">\n  </Header>\n</SCL>", "at line 5, column 5"},
        {"<SCL>\r\n<IED\r\ndesc=\"\xD0\x90\xD0\x91\" a=\"1\" a=\"2\"/></SCL>", "repeated in element <IED> at line 2, column 1"},
        {"<SCL>\n<Header desc=\"\xD0\x90&amp;\xC3\x28\"/></SCL>", "invalid UTF-8 at line 2, column 21"},
        {"<SCL>\n\n  <IED desc=\"&#0;\"/></SCL>", "invalid character reference at line 3, column 14"},
        // A first line that lost its "<": the fault is where the text starts,
        // not at the end of the file where the parser stops looking.
        {"SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" version=\"2007\" revision=\"B\" release=\"4\"\n",
         "text before the document element at line 1, column 1"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a <comment> -->\n<!DOCTYPE SCL [<!ENTITY a \"b>\">]>\n  SCL><Header/></SCL>",
         "text before the document element at line 4, column 3"},
    };
    for (const auto& [bytes, where] : cases) {
        SCOPED_TRACE(bytes);
        try {
            Iec61850Config::from_bytes(bytes);
            ADD_FAILURE() << "loaded";
        } catch (const SclParseError& e) {
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("offset"), std::string::npos) << e.what();
        }
    }
}

TEST(SclParse, EntitiesAreNeverExpandedAndParseStaysBounded) {
    std::string bomb = billion_laughs();
    auto start = std::chrono::steady_clock::now();
    auto doc = Iec61850Config::from_bytes(bomb);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    EXPECT_EQ(doc->get_ied_name(), "&lol9;&ext;");  // left as written, nothing fetched
    std::string saved = doc->prepare_to_save();
    EXPECT_LT(saved.size(), 2000u);
    EXPECT_NE(saved.find("name=\"&amp;lol9;&amp;ext;\""), std::string::npos);
    EXPECT_EQ(saved.find("DOCTYPE"), std::string::npos);
}

TEST(SclParse, OddButValidInputs) {
    // Not SCL at all: loads, finds nothing.
    auto other = Iec61850Config::from_bytes("<root xmlns=\"urn:other\"><item/></root>");
    EXPECT_FALSE(other->get_local_ied());
    EXPECT_TRUE(other->signal_tree.get_signal_tree().empty());
    // windows-1252 text arrives as UTF-8.
    auto cp = Iec61850Config::from_bytes("<?xml version=\"1.0\" encoding=\"windows-1252\"?><SCL><IED name=\"A\" desc=\"\x80 \xE9\"/></SCL>");
    EXPECT_STREQ(cp->get_local_ied().attribute("desc").value(), "\xE2\x82\xAC \xC3\xA9");
    // UTF-16 with a byte order mark.
    auto utf16 = Iec61850Config::from_bytes(std::string("\xFF\xFE<\0S\0C\0L\0/\0>\0", 14));
    EXPECT_EQ(std::string(utf16->root().name()), "SCL");
    // Character references to real characters are decoded; what the parser
    // takes for no reference stays text, and "&" in comments, CDATA and
    // processing instructions is never a reference.
    auto refs = Iec61850Config::from_bytes(
        "<SCL><!-- &#0; --><?pi &#1;?><IED name=\"R\" desc=\"&#233;&#x41;&#xD;&#;&#12 &#X41;\">"
        "<![CDATA[&#0;]]></IED></SCL>");
    EXPECT_STREQ(refs->get_local_ied().attribute("desc").value(), "\xC3\xA9" "A\r&#;&#12 &#X41;");
    EXPECT_STREQ(refs->get_local_ied().text().get(), "&#0;");
    // UTF-8 byte order mark.
    auto bom = Iec61850Config::from_bytes("\xEF\xBB\xBF<SCL><IED name=\"B\"/></SCL>");
    EXPECT_EQ(bom->get_ied_name(), "B");
    // An IED without LDevices and templates with dangling references.
    auto dangling = Iec61850Config::from_bytes(test::scl(
        "<IED name=\"E\"/><DataTypeTemplates><LNodeType id=\"L\"><DO name=\"x\" type=\"nowhere\"/></LNodeType>"
        "</DataTypeTemplates>"));
    auto tree = dangling->signal_tree.get_signal_tree();
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_TRUE(tree[0].children.empty());
}

}  // namespace
}  // namespace kvx::scl
