// The ".104" loader and writer on text that is not what the device writes:
// text that is no well-formed XML, deep nesting, namespaces.
#include <gtest/gtest.h>
#include <kvx/testing/small_stack.hpp>

#include <string>

#include "kvx/iec104/iec104_config.hpp"

using kvx::Iec104Config;

namespace {

// Passed to each save so that repeated saves of one document can be compared byte for byte.
constexpr std::string_view kStamp = "2025-03-01T14:05:09+02:00";

std::string crlf(std::string_view s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Turns the outcome into text: the exception's message, or "(loaded)" when nothing was thrown. A
// wrongly accepted input thus shows up as a readable mismatch in the comparison.
std::string load_error(std::string_view bytes) {
    try {
        Iec104Config::from_bytes(bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(loaded)";
}

// Puts a zero byte after each character, which is UTF-16LE only for ASCII input. The braces
// matter: they build a string of the two characters, while parentheses would mean c copies of a
// zero.
std::string utf16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// The root is level 1, so the loops start at 2 and the innermost X lies at level depth:
// nested(100) has 99 X elements. CONFIG is at level 3, so depth is the real maximum only from 3
// up.
std::string nested(int depth) {
    std::string s = "<SCL><DEVICE><CONFIG/></DEVICE>";
    for (int i = 2; i <= depth; ++i) s += "<X>";
    for (int i = 2; i <= depth; ++i) s += "</X>";
    return s + "</SCL>";
}

}  // namespace

TEST(Iec104HostileInput, TextThatIsNotWellFormedXmlIsRefusedWithItsLineAndColumn) {
    struct Case {
        const char* name;
        // A std::string, because the UTF-16 case holds zero bytes at which a plain C string would
        // end. In the control character case the literal is split after \x01, since the B would
        // otherwise be read as another hex digit.
        std::string input;
        const char* error;  // the whole message
    } cases[] = {
        {"repeated attribute", "<SCL><DEVICE><CONFIG a='1' a='2'/></DEVICE></SCL>",
         "XML parse error at line 1, column 33: Attribute a redefined"},
        {"control character", "<SCL><DEVICE><CONFIG/>\n<INFO model='A\x01" "B'/></DEVICE></SCL>",
         "XML parse error at line 2, column 15: invalid character in attribute value"},
        {"undefined entity", "<SCL><DEVICE><CONFIG/><INFO model='&nbsp;'/></DEVICE></SCL>",
         "XML parse error at line 1, column 42: Entity 'nbsp' not defined"},
        {"bare ampersand", "<SCL><DEVICE><CONFIG/><INFO model='A & B'/></DEVICE></SCL>",
         "XML parse error at line 1, column 39: xmlParseEntityRef: no name"},
        {"bare less-than", "<SCL><DEVICE><CONFIG/><INFO model='A < B'/></DEVICE></SCL>",
         "XML parse error at line 1, column 38: Unescaped '<' not allowed in attributes values"},
        {"element after the root", "<SCL><DEVICE><CONFIG/></DEVICE></SCL>\n<X/>",
         "XML parse error at line 2, column 1: Extra content at the end of the document"},
        {"text after the root", "<SCL><DEVICE><CONFIG/></DEVICE></SCL>trailing",
         "XML parse error at line 1, column 38: Extra content at the end of the document"},
        {"declaration after a line end", "\n<?xml version='1.0'?><SCL><DEVICE><CONFIG/></DEVICE></SCL>",
         "XML parse error at line 2, column 6: XML declaration allowed only at the start of the document"},
        {"declaration inside the root", "<SCL><?xml version='1.0'?><DEVICE><CONFIG/></DEVICE></SCL>",
         "XML parse error at line 1, column 11: XML declaration allowed only at the start of the document"},
        {"reference to no character", "<SCL><DEVICE><CONFIG/><INFO model='A&#0;B'/></DEVICE></SCL>",
         "XML parse error at line 1, column 41: xmlParseCharRef: invalid xmlChar value 0"},
        {"unbound prefix", "<SCL><p:DEVICE><CONFIG/></p:DEVICE></SCL>",
         "XML parse error at line 1, column 15: Namespace prefix p on DEVICE is not defined"},
        {"DOCTYPE declaring an entity",
         "<!DOCTYPE SCL [\n<!ENTITY e 'x'>]><SCL><DEVICE><CONFIG a='&e;'/></DEVICE></SCL>",
         "XML parse error at line 2, column 15: a DOCTYPE with declarations or an external DTD is not supported"},
        {"DOCTYPE with default attributes",
         "<!DOCTYPE SCL [<!ATTLIST CONFIG a CDATA 'x'>]><SCL><DEVICE><CONFIG/></DEVICE></SCL>",
         "XML parse error at line 1, column 44: a DOCTYPE with declarations or an external DTD is not supported"},
        {"DOCTYPE with a parameter entity reference, then an undeclared entity",
         "<!DOCTYPE SCL [%pe;]><SCL><DEVICE><CONFIG a='&x;'/></DEVICE></SCL>",
         "XML parse error at line 1, column 20: PEReference: %pe; not found"},
        {"DOCTYPE naming an external DTD", "<!DOCTYPE SCL SYSTEM 'scl.dtd'><SCL><DEVICE><CONFIG/></DEVICE></SCL>",
         "XML parse error at line 1, column 31: a DOCTYPE with declarations or an external DTD is not supported"},
        {"nesting beyond the limit", nested(101),
         "XML parse error at line 1, column 331: elements nested deeper than 100 levels"},
        {"UTF-16 without a byte-order mark: read as the UTF-8 it is not",
         utf16le("<?xml version='1.0'?><SCL><DEVICE><CONFIG/></DEVICE></SCL>"),
         "XML parse error at line 1, column 2: Char 0x0 out of allowed range"},
        {"invalid UTF-8", "<SCL>\n<DEVICE a='\xC3\x28'><CONFIG/></DEVICE></SCL>", "Invalid UTF-8 at line 2, column 12"},
        {"byte Windows-1251 lacks",
         "<?xml version='1.0' encoding='Windows-1251'?>\n<SCL>\n<DEVICE a='\xc0\x98'/></SCL>",
         "Byte 0x98 is not defined in Windows-1251 (line 3, column 13)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is compared, so a change in the parser's wording or in its way of
        // counting columns shows up here.
        EXPECT_EQ(load_error(c.input), c.error);
    }
}

TEST(Iec104HostileInput, ABareDoctypeAndDeepNestingWithinTheLimitLoadAndSave) {
    // Both items are spelled as std::string because the braced list needs one common type.
    // nested(100) sits exactly on the limit that nested(101) exceeds by one.
    for (const std::string& input : {std::string("<!DOCTYPE SCL><SCL><DEVICE><CONFIG/></DEVICE></SCL>"), nested(100)}) {
        const auto saved = Iec104Config::from_bytes(input).prepare_to_save(kStamp);
        EXPECT_EQ(saved.find("DOCTYPE"), std::string::npos);
        // The save must not push elements deeper, or a document at the limit could be saved but
        // not loaded again.
        EXPECT_EQ(Iec104Config::from_bytes(saved).prepare_to_save(kStamp), saved);
    }
}

// The input is about 2.1 MB: 299,999 pairs of <X> and </X> at seven bytes each. The loader has to
// answer with the same message as for 101 levels; a recursive parse or cleanup would end the test
// program instead of failing one check.
TEST(Iec104HostileInput, RefusedDeepNestingNeverRecurses) {
    // Far deeper than any call stack would take.
    EXPECT_NE(load_error(nested(300000)).find("nested deeper than 100 levels"), std::string::npos);
}

TEST(Iec104HostileInput, ADeepTreeBuiltInMemorySavesWithoutRecursion) {
    // The save runs on a thread with a small stack: a walk that recursed once
    // per level would overflow it long before the deepest element.
    auto cfg = Iec104Config::from_bytes("<SCL><DEVICE><CONFIG/></DEVICE></SCL>");
    // Adding nodes straight to the tree gets round the loader's limit of 100 levels, which applies
    // to text being read and not to a document in memory.
    pugi::xml_node n = cfg.root().child("DEVICE").child("CONFIG");
    // Each level is indented by two more spaces, so the output grows with the square of this
    // number: 4000 levels already give about 32 MB.
    constexpr int kDepth = 4000;
    // Each new child becomes the parent of the next, which makes a single chain and not 4000
    // siblings.
    for (int i = 0; i < kDepth; ++i) n = n.append_child("X");
    std::string saved;
    ASSERT_TRUE(kvx::testing::run_on_small_stack([&] { saved = cfg.prepare_to_save(kStamp); }));
    // DEVICE is indented by 2 spaces, CONFIG by 4 and the first X by 6, so the last X has 2 *
    // (4000 + 2) = 8004. The line breaks on both sides make the count exact: with more or fewer
    // spaces the text is not found.
    EXPECT_NE(saved.find("\r\n" + std::string(2 * (kDepth + 2), ' ') + "<X />\r\n"), std::string::npos);
}

// The first case covers the root: q and p are used by written names and stay in their order, while
// the unused prefix and the default namespace go.
TEST(Iec104HostileInput, NamespaceDeclarationsTheWrittenNamesNeedAreKept) {
    // In the second case entries move into SIGNAL and may leave the scope of their prefix. The
    // entry from X takes q as urn:other along, since the root binds q to something else; the one
    // using s takes the declaration from the old SIGNAL tag. The entry with q:d needs nothing, as
    // the root's q already applies. Declarations brought along are written after the attributes,
    // while t, declared on the entry itself, keeps its place.
    struct Case {
        const char* name;
        const char* input;
        const char* expected;  // with LF; compared after LF -> CR LF
    } cases[] = {
        {"the root keeps the declarations in use, in its order; others and the default go",
         "<p:SCL xmlns='urn:d' xmlns:unused='urn:u' xmlns:q='urn:q' xmlns:p='urn:p'>"
         "<q:X q:k='1'/><DEVICE><CONFIG/><SIGNAL/></DEVICE></p:SCL>",
         "<?xml version='1.0' encoding='utf-8'?>\n<p:SCL xmlns:q=\"urn:q\" xmlns:p=\"urn:p\">\n  <q:X q:k=\"1\" />\n"
         "  <DEVICE>\n    <CONFIG />\n    <SIGNAL />\n  </DEVICE>\n</p:SCL>"},
        {"an entry keeps what its old place declared; one declared at the root uses the root's",
         "<SCL xmlns:q='urn:q'><X xmlns:q='urn:other'><DO q:a='1'/></X><DEVICE><CONFIG/>"
         "<SIGNAL xmlns:s='urn:s'><DO s:b='2'/><DO xmlns:t='urn:t' t:c='3'/></SIGNAL><DO q:d='4'/></DEVICE></SCL>",
         "<?xml version='1.0' encoding='utf-8'?>\n<SCL xmlns:q=\"urn:q\">\n  <X xmlns:q=\"urn:other\" />\n  <DEVICE>\n    <CONFIG />\n"
         "    <SIGNAL>\n"
         "      <DO q:a=\"1\" descName=\"\" dataLabel=\"\" kpAddr=\"\" kpLen=\"\" kpIndex=\"\" nIOA=\"\" tGI=\"\" "
         "tSpon=\"\" vDb=\"\" nGroup=\"\" vType=\"\" xmlns:q=\"urn:other\" />\n"
         "      <DO s:b=\"2\" descName=\"\" dataLabel=\"\" kpAddr=\"\" kpLen=\"\" kpIndex=\"\" nIOA=\"\" tGI=\"\" "
         "tSpon=\"\" vDb=\"\" nGroup=\"\" vType=\"\" xmlns:s=\"urn:s\" />\n"
         "      <DO xmlns:t=\"urn:t\" t:c=\"3\" descName=\"\" dataLabel=\"\" kpAddr=\"\" kpLen=\"\" kpIndex=\"\" "
         "nIOA=\"\" tGI=\"\" tSpon=\"\" vDb=\"\" nGroup=\"\" vType=\"\" />\n"
         "      <DO q:d=\"4\" descName=\"\" dataLabel=\"\" kpAddr=\"\" kpLen=\"\" kpIndex=\"\" nIOA=\"\" tGI=\"\" "
         "tSpon=\"\" vDb=\"\" nGroup=\"\" vType=\"\" />\n"
         "    </SIGNAL>\n  </DEVICE>\n</SCL>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = Iec104Config::from_bytes(c.input).prepare_to_save(kStamp);
        EXPECT_EQ(saved, crlf(c.expected));
        // The saved file is namespace-well-formed (the loader refuses it otherwise)
        // and saves to itself.
        EXPECT_EQ(Iec104Config::from_bytes(saved).prepare_to_save(kStamp), saved);
    }
}

TEST(Iec104HostileInput, ASaveThatWouldShowOtherSettingsOrAnotherDescriptionIsRefused) {
    // The save writes the root's other children before DEVICE: a CONFIG or INFO
    // there would be the one read next time.
    struct Case {
        const char* name;
        const char* input;
        // Only the start is compared, so the explanation after it may be reworded freely.
        const char* error_start;
    } cases[] = {
        {"another CONFIG would come first",
         "<SCL><DEVICE><CONFIG><APCI a='1'/></CONFIG></DEVICE><X><CONFIG><APCI a='2'/></CONFIG></X></SCL>",
         "Тег <CONFIG> не стає першим"},
        {"another INFO would come first",
         "<SCL><DEVICE><INFO model='A'/><CONFIG/></DEVICE><X><INFO model='B'/></X></SCL>", "Тег <INFO>"},
        {"INFO inside SIGNAL would be lost", "<SCL><DEVICE><SIGNAL><INFO model='A'/></SIGNAL><CONFIG/></DEVICE></SCL>",
         "Тег <INFO>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading stays outside the try block, so a failure to load cannot be mistaken for the
        // refusal to save.
        const auto cfg = Iec104Config::from_bytes(c.input);
        try {
            cfg.prepare_to_save(kStamp);
            ADD_FAILURE();
        } catch (const std::exception& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.error_start)) << e.what();
        }
    }
    // The same settings in front change nothing that is read: the save goes on.
    const auto same = Iec104Config::from_bytes(
        "<SCL><DEVICE><INFO model='A'/><CONFIG><APCI a='1'/><DO/></CONFIG></DEVICE><X><CONFIG><APCI a='1'/></CONFIG></X></SCL>");
    // The two CONFIG elements differ by the DO in one of them. It is an entry and moves to SIGNAL,
    // so it does not count as a difference of settings.
    const std::string saved = same.prepare_to_save(kStamp);
    EXPECT_EQ(Iec104Config::from_bytes(saved).prepare_to_save(kStamp), saved);
}

// Usually the save lays out lines and indentation itself. An element that holds nothing but blanks
// is different: they may be its value, so they are written unchanged and no indentation is added
// inside.
TEST(Iec104HostileInput, BlankTextOfAnElementWithoutChildrenIsKept) {
    const std::string saved =
        Iec104Config::from_bytes("<SCL><X>&#10;</X><Y> </Y><Z>\t</Z><DEVICE><CONFIG>\n  </CONFIG></DEVICE></SCL>")
            .prepare_to_save(kStamp);
    // The line feed given as &#10; is written as a real line break, CR LF. An XML parser reads
    // that back as a single line feed, so the second save below gives the same bytes.
    EXPECT_EQ(saved, crlf("<?xml version='1.0' encoding='utf-8'?>\n<SCL>\n  <X>\n</X>\n  <Y> </Y>\n  <Z>\t</Z>\n"
                          "  <DEVICE>\n    <CONFIG>\n  </CONFIG>\n    <SIGNAL />\n  </DEVICE>\n</SCL>"));
    EXPECT_EQ(Iec104Config::from_bytes(saved).prepare_to_save(kStamp), saved);
}
