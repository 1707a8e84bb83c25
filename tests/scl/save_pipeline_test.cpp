#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>

#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/scl_document_processor.hpp"
#include "kvx/scl/scl_save_processor.hpp"
#include "kvx/testing/temp_dir.hpp"
#include "scl_test_util.hpp"

namespace kvx::scl {
namespace {

using test::load;
using test::scl;

const std::filesystem::path DATA = std::filesystem::path(KVX_TEST_DATA_DIR) / "scl";

std::string tree_text(const Iec61850Config& doc) {
    std::ostringstream out;
    doc.root().print(out);
    return out.str();
}

/// "name:id" of each child of the first DataTypeTemplates, in order.
std::vector<std::string> definitions_left(const Iec61850Config& doc) {
    std::vector<std::string> left;
    for (pugi::xml_node c = doc.datatype_templates().first_child(); c; c = c.next_sibling())
        left.push_back(std::string(c.name()) + ":" + c.attribute("id").value());
    return left;
}

std::string form_bytes(Iec61850Config& doc, const std::string& form) {
    if (form == "full") return doc.prepare_to_save();
    if (form == "no-extref") return doc.prepare_to_save_without_extref();
    if (form == "iid-standard") return doc.prepare_iid(IidMode::standard);
    return doc.prepare_iid(IidMode::clean);
}

// Each output form of the rules fixture, byte for byte: pruning (an EnumType
// reached only through a BDA kept, an unused LNodeType with its DOType gone,
// an Enum DA without EnumType tolerated), namespaces (a private element and
// attribute stripped in the device's file, kept and declared where they stand
// in the files for other tools; xsi kept, other declarations gone), Address
// layouts of the local IED (every P in the device's file, only those with a
// value for other tools; another IED's access points as they came), top-level
// and type order, canonical root and declaration, CR LF, comments and PIs gone.
TEST(SclSave, GoldenFormsByteForByte) {
    for (std::string form : {"full", "no-extref", "iid-standard", "iid-clean"}) {
        SCOPED_TRACE(form);
        auto doc = Iec61850Config::from_file(DATA / "save_rules.scd");
        std::string before = tree_text(*doc);
        std::string bytes = form_bytes(*doc, form);
        EXPECT_EQ(bytes, read_file_bytes(DATA / ("save_rules." + form + ".golden")));
        if (form == "full") EXPECT_NE(tree_text(*doc), before);  // the live document is normalised in place
        else EXPECT_EQ(tree_text(*doc), before);                  // stripped forms work on a copy
        // Saving the output again in its form gives the same bytes.
        EXPECT_EQ(form_bytes(*Iec61850Config::from_bytes(bytes), form), bytes);
    }
}

TEST(SclSave, PrefixedDocumentAndForeignAttributes) {
    auto doc = Iec61850Config::from_file(DATA / "prefixed.scd");
    EXPECT_EQ(doc->types.type_index().lntype.size(), 2u);  // the document's kept index, before the save
    EXPECT_EQ(doc->prepare_to_save(), read_file_bytes(DATA / "prefixed.full.golden"));
    // After the full save the live document holds plain names and still
    // answers look-ups in the SCL namespace.
    EXPECT_EQ(doc->_ns(), SCL_NS);
    EXPECT_EQ(doc->_q("IED"), "IED");
    EXPECT_EQ(doc->get_ied_name(), "PFX1");
    EXPECT_EQ(doc->types.type_index().lntype.size(), 1u);  // unused L1 is gone from memory and from the index
}

TEST(SclSave, FixedFrameOfEveryOutput) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    struct Case {
        const char* label;
        std::string input;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"bare root stays bare", "<SCL><Header id=\"h\"/></SCL>", decl + "<SCL>\r\n   <Header id=\"h\" />\r\n</SCL>\r\n"},
        {"empty root with attributes", "<SCL version=\"2003\"/>",
         decl + "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"2007\" revision=\"B\" "
                "xsi:schemaLocation=\"http://www.iec.ch/61850/2003/SCL SCL.xsd\" />\r\n"},
        {"not SCL, with an xsi attribute below",
         "<root xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><a i:nil=\"true\">t</a></root>",
         decl + "<root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n   <a xsi:nil=\"true\">t</a>\r\n</root>\r\n"},
        {"mixed content keeps its text", "<SCL><Private>a<b/>c</Private></SCL>",
         decl + "<SCL>\r\n   <Private>a<b />c</Private>\r\n</SCL>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto doc = load(c.input);
        std::string bytes = doc->prepare_to_save();
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(load(bytes)->prepare_to_save(), bytes);
    }
}

TEST(SclSave, ValuesLongerThanTheWritersBuffersAreWrittenWhole) {
    // The writer collects its output in pieces of about a megabyte: a value
    // of several megabytes, with characters to escape on both sides of every
    // piece's end, comes out whole, the same in a file as in memory.
    std::string value;
    for (int i = 0; value.size() < 3'500'000; ++i) value += (i % 7 == 0 ? "a&b<c>\"d\t" : "plain text ");
    std::string attr_escaped, text_escaped;
    for (char c : value) {
        switch (c) {
            case '&': attr_escaped += "&amp;", text_escaped += "&amp;"; break;
            case '<': attr_escaped += "&lt;", text_escaped += "&lt;"; break;
            case '>': attr_escaped += "&gt;", text_escaped += "&gt;"; break;
            case '"': attr_escaped += "&quot;", text_escaped += '"'; break;
            case '\t': attr_escaped += "&#9;", text_escaped += '\t'; break;
            default: attr_escaped += c, text_escaped += c;
        }
    }
    const std::string input = "<SCL><Private v=\"" + attr_escaped + "\">" + text_escaped + "</Private></SCL>";
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SCL>\r\n   <Private v=\"" +
                                 attr_escaped + "\">" + text_escaped + "</Private>\r\n</SCL>\r\n";
    EXPECT_EQ(load(input)->prepare_to_save(), expected);
    kvx::testing::TempDir dir("long_values");
    load(input)->save_to_file(dir.path() / "long.scd");
    EXPECT_EQ(read_file_bytes(dir.path() / "long.scd"), expected);
}

TEST(SclSave, AWriteThatFailsHalfwayLeavesNoFileAndTheDocumentAsItWas) {
    // The file system refuses the file past 256 kB (as a full disk would)
    // while the IED section is being written and the unused types are still
    // being looked for: the save fails, nothing is left on disk, the document
    // is as it was, and the next save is complete.
    std::string lns;
    for (int i = 0; i < 16000; ++i)
        lns += "<LN lnClass=\"GGIO\" inst=\"" + std::to_string(i + 1) + "\" lnType=\"USED\" desc=\"" +
               std::string(64, 'x') + "\"/>";
    const std::string text = scl("<IED name=\"A\"><AccessPoint name=\"P\"><Server><LDevice inst=\"L\">" + lns +
                                 "</LDevice></Server></AccessPoint></IED><DataTypeTemplates>"
                                 "<LNodeType id=\"UNUSED\"/><LNodeType id=\"USED\"/></DataTypeTemplates>");
    ASSERT_GT(text.size(), 3u * 512 * 1024);  // the writer hands on pieces of about a megabyte
    auto doc = load(text);
    const std::string before = tree_text(*doc);
    kvx::testing::TempDir dir("failed_write");
    const auto target = dir.path() / "out.scd";

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = std::min<rlim_t>(256 * 1024, old.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_THROW(doc->save_to_file(target), std::runtime_error);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);

    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(tree_text(*doc), before);
    doc->save_to_file(target);
    EXPECT_EQ(read_file_bytes(target), load(text)->prepare_to_save());
    EXPECT_EQ(read_file_bytes(target).find("UNUSED"), std::string::npos);
}

TEST(SclSave, PruningByReachability) {
    auto doc = load(scl(
        "<IED name=\"A\"><LDevice inst=\"L\"><LN lnClass=\"X\" inst=\"1\" lnType=\"LT\"/></LDevice></IED>"
        "<DataTypeTemplates>"
        "<LNodeType id=\"LT\"><DO name=\"a\" type=\"D1\"/></LNodeType>"
        "<LNodeType id=\"ORPHAN\"><DO name=\"a\" type=\"D_ORPHAN\"/></LNodeType>"
        // A damaged file's LN inside an unused type: no user, it goes with its holder.
        "<LNodeType id=\"ONLY_INSIDE\"/><DOType id=\"HOLDER\"><LN lnClass=\"X\" lnType=\"ONLY_INSIDE\"/></DOType>"
        "<DOType id=\"D1\"><SDO name=\"s\" type=\"D2\"/><DA name=\"x\" bType=\"Struct\" type=\"S1\"/>"
        "<DA name=\"plain\" bType=\"INT32\" type=\"E_NOT_MARKED\"/></DOType>"
        "<DOType id=\"D2\"><DA name=\"e\" bType=\"Enum\" type=\"E1\"/><DA name=\"missing\" bType=\"Enum\" type=\"NONE\"/></DOType>"
        "<DOType id=\"D_ORPHAN\"/>"
        "<DAType id=\"S1\"><BDA name=\"loop\" bType=\"Struct\" type=\"S1\"/><BDA name=\"e\" bType=\"Enum\" type=\"E2\"/></DAType>"
        "<EnumType id=\"E1\"/><EnumType id=\"E2\"/><EnumType id=\"E_NOT_MARKED\"/><EnumType/>"
        "<Other id=\"kept\"/>"
        "</DataTypeTemplates>"));
    SclSaveProcessor(*doc).cleanup_unused_datatype_templates();
    EXPECT_EQ(definitions_left(*doc), (std::vector<std::string>{"LNodeType:LT", "DOType:D1", "DOType:D2", "DAType:S1",
                                                                "EnumType:E1", "EnumType:E2", "Other:kept"}));
}

TEST(SclSave, DuplicateTypeIdsStayOrGoTogetherAndTheLastDefinitionIsFollowed) {
    // A file may define an id twice: the id stands for its last definition
    // (the one lookups find), and every definition of a reached id stays.
    auto doc = load(scl(
        "<IED name=\"A\"><LDevice inst=\"L\"><LN lnClass=\"X\" inst=\"1\" lnType=\"LT\"/></LDevice></IED>"
        "<DataTypeTemplates>"
        "<LNodeType id=\"LT\"><DO name=\"a\" type=\"D_FIRST\"/></LNodeType>"
        "<LNodeType id=\"LT\"><DO name=\"a\" type=\"D_LAST\"/></LNodeType>"
        "<DOType id=\"D_FIRST\"/><DOType id=\"D_LAST\"/>"
        "<DOType id=\"UNUSED\"/><DOType id=\"UNUSED\"/>"
        // The same id in another kind is another type.
        "<DAType id=\"LT\"/>"
        "</DataTypeTemplates>"));
    SclSaveProcessor(*doc).cleanup_unused_datatype_templates();
    EXPECT_EQ(definitions_left(*doc), (std::vector<std::string>{"LNodeType:LT", "LNodeType:LT", "DOType:D_LAST"}));
}

TEST(SclSave, SaveKeepsTheTypesAWalkOverTheDocumentFinds) {
    // The save notes the logical nodes while it strips namespaces instead of
    // walking the document again: it keeps exactly the types the cleanup's
    // own walk keeps, wherever a file puts its LNs (a prefixed one, one under
    // the root, one in a second templates section, one in the templates, one
    // in a damaged Address).
    const std::string text = scl(
        "<LN lnClass=\"X\" lnType=\"AT_ROOT_LEVEL\"/>"
        "<Communication><SubNetwork name=\"N\"><ConnectedAP iedName=\"A\" apName=\"P\"><Address>"
        "<P type=\"IP\">10.0.0.1<LN lnClass=\"X\" lnType=\"IN_ADDRESS\"/></P></Address></ConnectedAP>"
        "<LN lnClass=\"X\" lnType=\"IN_SUBNETWORK\"/></SubNetwork></Communication>"
        "<IED name=\"A\"><LDevice inst=\"L\" xmlns:p=\"urn:private\"><LN0 lnClass=\"LLN0\" lnType=\"L0\"/>"
        "<p:LN lnClass=\"X\" lnType=\"PREFIXED\"/></LDevice></IED>"
        "<DataTypeTemplates><LNodeType id=\"L0\"/><LNodeType id=\"PREFIXED\"/><LNodeType id=\"AT_ROOT_LEVEL\"/>"
        "<LNodeType id=\"IN_ADDRESS\"/><LNodeType id=\"IN_SUBNETWORK\"/><LNodeType id=\"IN_SECOND\"/>"
        "<LNodeType id=\"IN_TEMPLATES\"><LN lnClass=\"X\" lnType=\"ONLY_IN_TEMPLATES\"/></LNodeType>"
        "<LNodeType id=\"ONLY_IN_TEMPLATES\"/></DataTypeTemplates>"
        "<DataTypeTemplates><LN lnClass=\"X\" lnType=\"IN_SECOND\"/></DataTypeTemplates>");
    auto type_ids = [](const Iec61850Config& doc) {
        std::vector<std::string> ids;
        for (pugi::xml_node c = doc.datatype_templates().first_child(); c; c = c.next_sibling())
            ids.push_back(c.attribute("id").value());
        return ids;
    };
    auto walked = load(text);
    SclSaveProcessor steps(*walked);
    steps.strip_non_scl_namespaces();
    walked->access_points.normalize_communication_before_save();
    steps.cleanup_unused_datatype_templates();
    auto saved = load(text);
    saved->prepare_to_save();
    EXPECT_EQ(type_ids(*saved), type_ids(*walked));
    EXPECT_EQ(type_ids(*saved), (std::vector<std::string>{"L0", "PREFIXED", "AT_ROOT_LEVEL", "IN_SUBNETWORK", "IN_SECOND"}));
}

TEST(SclSave, WhatADamagedAddressHoldsIsDroppedInOneSave) {
    // Address parameters are text; elements a damaged file nests in them (an
    // IED with its LN, another access point with a GSE) go with the rewrite,
    // and so do the types only they used: the first save is final.
    auto doc = load(scl(
        "<Communication><SubNetwork name=\"N\"><ConnectedAP iedName=\"A\" apName=\"P\"><Address>"
        "<P type=\"IP\">10.0.0.1<IED name=\"B\"><LDevice inst=\"L\"><LN lnClass=\"X\" inst=\"1\" lnType=\"ONLY_HERE\"/>"
        "</LDevice></IED><ConnectedAP iedName=\"C\" apName=\"Q\"><Address><P type=\"IP\">10.0.0.2</P></Address>"
        "<GSE ldInst=\"L\" cbName=\"g\"><Address><P type=\"APPID\">0001</P></Address></GSE></ConnectedAP></P>"
        "</Address></ConnectedAP></SubNetwork></Communication>"
        "<IED name=\"A\"><LDevice inst=\"L\"><LN lnClass=\"X\" inst=\"1\" lnType=\"LT\"/></LDevice></IED>"
        "<DataTypeTemplates><LNodeType id=\"LT\" lnClass=\"X\"/><LNodeType id=\"ONLY_HERE\" lnClass=\"X\"/>"
        "</DataTypeTemplates>"));
    const std::string saved = doc->prepare_to_save();
    EXPECT_EQ(saved.find("ONLY_HERE"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("iedName=\"C\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("<P type=\"IP\">10.0.0.1</P>"), std::string::npos) << saved;
    EXPECT_EQ(Iec61850Config::from_bytes(saved)->prepare_to_save(), saved);
}

TEST(SclSave, BareRootDeclaresXsiOnlyWhileAnXsiAttributeIsWritten) {
    // The one xsi attribute sits in a damaged Address of the local IED and
    // goes with its rewrite: no declaration, and the output is final. Kept
    // elsewhere, it is declared.
    const std::string address =
        "<Communication><SubNetwork name=\"N\"><ConnectedAP iedName=\"A\" apName=\"P\"><Address><P type=\"IP\">1"
        "<X xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"t\"/></P></Address></ConnectedAP>"
        "</SubNetwork></Communication><IED name=\"A\"/>";
    const std::string dropped = Iec61850Config::from_bytes("<SCL>" + address + "</SCL>")->prepare_to_save();
    EXPECT_EQ(dropped.find("xmlns:xsi"), std::string::npos) << dropped;
    EXPECT_EQ(Iec61850Config::from_bytes(dropped)->prepare_to_save(), dropped);
    const std::string kept = Iec61850Config::from_bytes(
        "<SCL>" + address + "<Private xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" i:type=\"t\"/></SCL>")
        ->prepare_to_save();
    EXPECT_NE(kept.find("<SCL xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"), std::string::npos) << kept;
    EXPECT_NE(kept.find("<Private xsi:type=\"t\" />"), std::string::npos) << kept;
}

TEST(SclSave, StrippedFormsKeepOnlyTheLocalIed) {
    auto doc = Iec61850Config::from_file(DATA / "save_rules.scd");
    auto copy = SclDocumentProcessor(*doc)
                    .include_header()
                    .include_local_communication()
                    .include_local_ied(true)
                    .include_datatype_templates()
                    .build_config();
    EXPECT_EQ(copy->get_summary().ied_count, 1u);
    EXPECT_EQ(copy->get_summary().substation_count, 0u);
    EXPECT_EQ(copy->find_all(copy->root(), "SubNetwork").size(), 1u);  // EXT_NET held only the external AP
    EXPECT_EQ(copy->find_all(copy->root(), "ConnectedAP").size(), 1u);
    EXPECT_EQ(copy->find_all(copy->root(), "ExtRef").size(), 1u);
    EXPECT_EQ(doc->get_summary().ied_count, 2u);
    auto only_external = load(scl("<Communication><SubNetwork><ConnectedAP iedName=\"X\"/></SubNetwork></Communication>"
                                  "<IED name=\"A\"/>"));
    EXPECT_EQ(only_external->prepare_iid().find("Communication"), std::string::npos);
}

// Foreign content keeps its meaning. Inside a Private every form writes it as
// it was, namespaces and all, each binding declared on the element that uses
// it. Outside Private the device's file strips foreign names as it always
// did; a file for other tools keeps them in their namespace.
TEST(SclSave, ForeignNamesInsidePrivateAndOutside) {
    const std::string text =
        "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" xmlns:esld=\"urn:esld\" xmlns:p=\"urn:p\" "
        "xmlns:s=\"http://www.iec.ch/61850/2003/SCL\" version=\"2007\" revision=\"B\">"
        "<IED name=\"A\"><AccessPoint name=\"P\"><Server><LDevice inst=\"L\">"
        "<LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L0\" p:note=\"n\">"
        "<Private type=\"esld\" p:kind=\"k\"><esld:FCDA ldInst=\"X\" esld:level=\"1\"><s:FCDA ldInst=\"inner\"/>"
        "<Plain xmlns=\"urn:plain\"><Deeper/></Plain></esld:FCDA></Private>"
        "<p:Extra p:level=\"2\"><p:Inner/></p:Extra></LN0></LDevice></Server></AccessPoint></IED>"
        "<DataTypeTemplates><LNodeType id=\"L0\" lnClass=\"LLN0\"/></DataTypeTemplates></SCL>";
    const std::string content =
        "<Private type=\"esld\"%KIND%>\r\n"
        "                     <esld:FCDA xmlns:esld=\"urn:esld\" ldInst=\"X\" esld:level=\"1\">\r\n"
        "                        <s:FCDA xmlns:s=\"http://www.iec.ch/61850/2003/SCL\" ldInst=\"inner\" />\r\n"
        "                        <Plain xmlns=\"urn:plain\">\r\n"
        "                           <Deeper />\r\n"
        "                        </Plain>\r\n"
        "                     </esld:FCDA>\r\n"
        "                  </Private>";
    const auto with_kind = [&](const std::string& kind) {
        std::string out = content;
        out.replace(out.find("%KIND%"), 6, kind);
        return out;
    };
    struct Case {
        const char* form;
        std::string ln0, private_element, outside;
    };
    const Case cases[] = {
        {"full", "<LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L0\" note=\"n\">", with_kind(" kind=\"k\""),
         "<Extra level=\"2\">\r\n                     <Inner />"},
        {"no-extref", "<LN0 xmlns:p=\"urn:p\" lnClass=\"LLN0\" inst=\"\" lnType=\"L0\" p:note=\"n\">",
         with_kind(" p:kind=\"k\""), "<p:Extra p:level=\"2\">\r\n                     <p:Inner />"},
        {"iid-standard", "<LN0 xmlns:p=\"urn:p\" lnClass=\"LLN0\" inst=\"\" lnType=\"L0\" p:note=\"n\">",
         with_kind(" p:kind=\"k\""), "<p:Extra p:level=\"2\">\r\n                     <p:Inner />"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        auto doc = load(text);
        const std::string bytes = form_bytes(*doc, c.form);
        EXPECT_NE(bytes.find(c.ln0), std::string::npos) << bytes;
        EXPECT_NE(bytes.find(c.private_element), std::string::npos) << bytes;
        EXPECT_NE(bytes.find(c.outside), std::string::npos) << bytes;
        auto again = Iec61850Config::from_bytes(bytes);
        EXPECT_EQ(form_bytes(*again, c.form), bytes);  // final in its form
        // Read back, the content is what it was; the SCL FCDA inside it is
        // one of the document's (its types keep their users).
        pugi::xml_node fcda = again->find_first(again->root(), "Private").first_child();
        EXPECT_EQ(again->namespaces().element_ns(fcda), "urn:esld");
        EXPECT_FALSE(again->is(fcda, "FCDA"));
        EXPECT_TRUE(again->is(fcda.first_child(), "FCDA"));
        EXPECT_EQ(again->find_all(again->root(), "FCDA").size(), 1u);
    }
    // The live document after a full save reads its Private content as
    // before: no SCL FCDA appears in it.
    auto live = load(text);
    live->prepare_to_save();
    EXPECT_EQ(live->find_all(live->root(), "FCDA").size(), 1u);
}

// A DataSet the user has not filled yet stays in the document but is not
// written (the schema wants a member), nor is the datSet of a control block
// that names it; once it has a member it is written again.
TEST(SclSave, EmptyDataSetIsNotWrittenUntilItHasMembers) {
    auto doc = Iec61850Config::from_file(std::filesystem::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030100/INIT.CID");
    doc->rename_local_ied("DEV1");
    pugi::xml_node ln0 = doc->find_first(doc->get_local_ied(), "LN0");
    ASSERT_TRUE(doc->dataset.create_dataset(ln0, "DS_NEW"));
    auto gc = doc->goose.create_goose_control(ln0, "gcbNew");
    ASSERT_TRUE(gc);
    doc->goose.set_goose_control_attr(*gc, "datSet", "DS_NEW");
    for (std::string form : {"full", "no-extref", "iid-standard", "iid-clean"}) {
        SCOPED_TRACE(form);
        const std::string bytes = form_bytes(*doc, form);
        EXPECT_EQ(bytes.find("DS_NEW"), std::string::npos);
        const std::size_t at = bytes.find("name=\"gcbNew\"");
        ASSERT_NE(at, std::string::npos);
        const std::size_t start = bytes.rfind('<', at);
        EXPECT_EQ(bytes.substr(start, bytes.find('>', at) - start).find("datSet"), std::string::npos);
        EXPECT_EQ(form_bytes(*Iec61850Config::from_bytes(bytes), form), bytes);
    }
    pugi::xml_node ds = doc->find_first(ln0, "DataSet");
    while (ds && std::string_view(ds.attribute("name").value()) != "DS_NEW") ds = ds.next_sibling();
    ASSERT_TRUE(ds);  // still in the document
    EXPECT_STREQ(gc->element.attribute("datSet").value(), "DS_NEW");

    auto step = doc->history.step("add member");
    pugi::xml_node fcda = doc->append_child(ds, "FCDA");
    fcda.append_attribute("ldInst") = "PROT";
    fcda.append_attribute("lnClass") = "LLN0";
    fcda.append_attribute("doName") = "Beh";
    fcda.append_attribute("fc") = "ST";
    step.commit();
    const std::string bytes = doc->prepare_to_save();
    EXPECT_NE(bytes.find("<DataSet name=\"DS_NEW\">"), std::string::npos);
    EXPECT_NE(bytes.find("datSet=\"DS_NEW\""), std::string::npos);
}

// The maker's MMSDIRECT dataset has no members on purpose: the device's own
// file keeps it; a file for other tools, held to the schema, leaves it out.
TEST(SclSave, TheMakersEmptyMmsdirectDatasetStaysInTheDevicesFile) {
    const std::string text = scl(
        "<IED name=\"A\"><AccessPoint name=\"P\"><Server><LDevice inst=\"L\">"
        "<LN prefix=\"MMSREC\" lnClass=\"GGIO\" inst=\"1\" lnType=\"G\"><DataSet name=\"MMSDIRECT\"/>"
        "<DataSet name=\"DS_EMPTY\"/></LN></LDevice></Server></AccessPoint></IED>"
        "<DataTypeTemplates><LNodeType id=\"G\" lnClass=\"GGIO\"/></DataTypeTemplates>");
    for (std::string form : {"full", "no-extref", "iid-standard", "iid-clean"}) {
        SCOPED_TRACE(form);
        auto doc = load(text);
        const std::string bytes = form_bytes(*doc, form);
        EXPECT_EQ(bytes.find("<DataSet name=\"MMSDIRECT\" />") != std::string::npos, form == "full");
        EXPECT_EQ(bytes.find("DS_EMPTY"), std::string::npos);
    }
}

// Blanks with a line break as the whole content of an element are the layout
// of the file read (what they surrounded, a comment, is gone): the end tag
// is indented as the start tag is. Other blank text is a value and stays.
TEST(SclSave, ElementThatHeldOnlyACommentIsIndentedLikeItsNeighbours) {
    auto doc = load(scl("\n\t<Header id=\"h\">\n\t\t<!-- nothing yet -->\n\t</Header>\n\t<Private type=\"t\">\n</Private>"
                        "<Private type=\"v\">  </Private>"));
    const std::string bytes = doc->prepare_to_save();
    for (const char* written : {"\r\n   <Header id=\"h\">\r\n   </Header>\r\n", "\r\n   <Private type=\"t\">\r\n   </Private>\r\n",
                                "\r\n   <Private type=\"v\">  </Private>\r\n"})
        EXPECT_NE(bytes.find(written), std::string::npos) << written << "\n" << bytes;
    EXPECT_EQ(load(bytes)->prepare_to_save(), bytes);
}

TEST(SclOrderingTest, LnChildrenTopLevelAndTypes) {
    auto doc = load(scl("<DataTypeTemplates><EnumType id=\"e\"/><X/><DAType id=\"a\"/><LNodeType id=\"l\"/>"
                        "<DOType id=\"d\"/></DataTypeTemplates><Substation/><IED name=\"A\"><LN0 lnClass=\"LLN0\">"
                        "<DOI name=\"1\"/><DataSet name=\"2\"/><Foo/><GSEControl name=\"3\"/><Inputs/><DataSet name=\"4\"/>"
                        "<ReportControl/><SettingControl/><Log/><Private/><Text/></LN0></IED><Communication/><Header/>"
                        "<Process/><Private/>"));
    auto names = [](pugi::xml_node parent) {
        std::string out;
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) out += std::string(c.name()) + " ";
        return out;
    };
    SclOrdering::sort_ln_children(doc->edits, doc->find_first(doc->root(), "LN0"));
    EXPECT_EQ(names(doc->find_first(doc->root(), "LN0")), "Text Private DataSet DataSet ReportControl DOI Inputs Log GSEControl SettingControl Foo ");
    EXPECT_STREQ(doc->find_first(doc->root(), "DataSet").attribute("name").value(), "2");
    SclOrdering::normalize_scl_top_level_order(doc->edits, doc->root());
    EXPECT_EQ(names(doc->root()), "Private Header Substation Communication IED DataTypeTemplates Process ");
    SclOrdering::normalize_datatype_templates_order(*doc);
    EXPECT_EQ(names(doc->find_first(doc->root(), "DataTypeTemplates")), "LNodeType DOType DAType EnumType X ");
}

TEST(SclCleanupTest, InPlaceRemovals) {
    auto doc = Iec61850Config::from_file(DATA / "save_rules.scd");
    doc->cleanup.remove_all_extrefs();
    EXPECT_TRUE(doc->find_all(doc->root(), "ExtRef").empty());
    EXPECT_TRUE(doc->find_all(doc->root(), "Inputs").empty());
    doc->cleanup.remove_external_ieds("DEV1");
    EXPECT_EQ(doc->get_summary().ied_count, 1u);
    doc->cleanup.remove_external_connected_aps("DEV1");
    doc->cleanup.remove_empty_communication();
    EXPECT_EQ(doc->find_all(doc->root(), "SubNetwork").size(), 1u);
    doc->cleanup.remove_external_connected_aps("NOBODY");
    doc->cleanup.remove_empty_communication();
    EXPECT_EQ(doc->get_summary().communication_count, 0u);
}

}  // namespace
}  // namespace kvx::scl
