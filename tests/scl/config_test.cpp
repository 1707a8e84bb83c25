/*
 * Checks the SCL document class on small XML strings: finding elements in any namespace form,
 * choosing and renaming the local IED, checking its name, and the navigator, reference and value
 * helpers. Each test loads its own document through load() and works on node handles into it, so
 * the document has to stay alive while the handles are used. Edits are made in place and then read
 * back through the same document. The local IED is the first one in document order, and the rename
 * and export checks build on that choice.
 */
#include <gtest/gtest.h>

#include "kvx/scl/iec61850_config.hpp"
#include "scl_test_util.hpp"

namespace kvx::scl {
namespace {

using test::load;
using test::scl;

// LN0 stands between two LN elements on purpose, to show whether the reader reorders them. The two
// share class GGIO and inst 1 and differ in their prefix alone.
const char* IED_BODY =
    "<IED name=\"DEV1\"><AccessPoint name=\"AP1\"><Server><LDevice inst=\"LD0\">"
    "<LN lnClass=\"GGIO\" inst=\"1\" lnType=\"T\"/><LN0 lnClass=\"LLN0\" lnType=\"T0\"/>"
    "<LN prefix=\"MMSREC\" lnClass=\"GGIO\" inst=\"1\" lnType=\"T\"/></LDevice></Server></AccessPoint></IED>";

// The same model in every namespace form a file may use.
struct NamespaceCase {
    const char* label;
    std::string xml;
    // The namespace URI of the root element, empty when it declares none.
    std::string expected_ns;
};

TEST(SclNamespaces, DocumentsInEveryNamespaceFormAreReadAlike) {
    std::string body = IED_BODY;
    // Turns <LN into <scl:LN and </LN into </scl:LN by inserting after the bracket or after the
    // slash. The search resumes one character past each bracket, and the inserted text has no
    // bracket, so each tag is changed once. Attributes stay without a prefix.
    std::string prefixed = body;
    // Prefix every element with "scl:".
    for (std::size_t p = prefixed.find('<'); p != std::string::npos; p = prefixed.find('<', p + 1))
        prefixed.insert(prefixed[p + 1] == '/' ? p + 2 : p + 1, "scl:");
    std::vector<NamespaceCase> cases = {
        {"no namespace", "<SCL>" + body + "</SCL>", ""},
        {"default 2003 namespace", scl(body), "http://www.iec.ch/61850/2003/SCL"},
        {"prefixed", "<scl:SCL xmlns:scl=\"http://www.iec.ch/61850/2003/SCL\">" + prefixed + "</scl:SCL>",
         "http://www.iec.ch/61850/2003/SCL"},
        {"other namespace", "<SCL xmlns=\"urn:x\">" + body + "</SCL>", "urn:x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto doc = load(c.xml);
        EXPECT_EQ(doc->_ns(), c.expected_ns);
        EXPECT_EQ(doc->get_ied_name(), "DEV1");
        pugi::xml_node ld = doc->find_first(doc->root(), "LDevice");
        ASSERT_TRUE(ld);
        auto lns = doc->iter_ln_nodes(ld);
        ASSERT_EQ(lns.size(), 3u);
        // LN0 comes first although it is second in the file; the LN elements follow in their own
        // order.
        EXPECT_EQ(SclReferenceBuilder::ln_display_name(lns[0]), "LLN0");
        EXPECT_EQ(SclReferenceBuilder::ln_display_name(lns[2]), "MMSRECGGIO1");
        // The prefix has to take part in the match, or the first GGIO 1 would be returned.
        EXPECT_EQ(doc->find_ln_in_ldevice(ld, "MMSREC", "GGIO", "1"), lns[2]);
        // Prefixes are compared by exact case.
        EXPECT_FALSE(doc->find_ln_in_ldevice(ld, "mmsrec", "GGIO", "1"));
    }
}

TEST(SclNamespaces, ElementsOfPrivateNamespacesAreNotSclElements) {
    // PRIV stands before REAL and would become the local IED if the local name alone were
    // compared. NESTED has no prefix but redeclares the default namespace, so it is foreign too.
    auto doc = load(scl("<p:IED xmlns:p=\"urn:private\" name=\"PRIV\"/><IED name=\"REAL\"/>"
                        "<Private><IED xmlns=\"urn:other\" name=\"NESTED\"/></Private>"));
    EXPECT_EQ(doc->get_ied_name(), "REAL");
    EXPECT_EQ(doc->get_summary().ied_count, 1u);
    EXPECT_EQ(doc->_q("IED"), "IED");
    auto prefixed = load("<s:SCL xmlns:s=\"http://www.iec.ch/61850/2003/SCL\"/>");
    // _q writes a name the way this document does. Here SCL is bound to the prefix s, so a bare
    // IED would be in no namespace.
    EXPECT_EQ(prefixed->_q("IED"), "s:IED");
    pugi::xml_node made = prefixed->append_child(prefixed->root(), "IED");
    // The new element has to be recognised by the same test that is used for reading.
    EXPECT_TRUE(prefixed->is(made, "IED"));
}

TEST(SclConfig, SummaryCountsAndRootTag) {
    auto doc = load(scl("<Header id=\"h\"/><Substation name=\"S1\"/><Communication/>") );
    SclSummary s = doc->get_summary();
    // The namespace is put in braces before the local name; without a namespace the braces are
    // left out as well.
    EXPECT_EQ(s.root_tag, "{http://www.iec.ch/61850/2003/SCL}SCL");
    EXPECT_EQ(s.ied_count, 0u);
    EXPECT_EQ(s.substation_count, 1u);
    EXPECT_EQ(s.communication_count, 1u);
    EXPECT_EQ(load("<SCL/>")->get_summary().root_tag, "SCL");
}

TEST(SclConfig, FirstIedInDocumentOrderIsLocal) {
    // The names run against the alphabet, so sorting would pick AAA.
    auto doc = load(scl("<IED name=\"ZZZ\"/><IED name=\"AAA\"/>"));
    EXPECT_EQ(doc->get_ied_name(), "ZZZ");
    auto none = load(scl("<Header/>"));
    // Without an IED the node is null and the name is empty; neither call fails.
    EXPECT_FALSE(none->get_local_ied());
    EXPECT_EQ(none->get_ied_name(), "");
}

TEST(SclConfig, EnsureDatatypeTemplatesAndLocalIds) {
    auto doc = load(scl("<IED name=\"A\"/>"));
    // Asking for the ids of a document without templates gives an empty set.
    EXPECT_TRUE(doc->_local_template_ids().empty());
    pugi::xml_node dtt = doc->_ensure_datatype_templates();
    EXPECT_EQ(doc->root().last_child(), dtt);
    // The second call must find the section made by the first, not add another.
    EXPECT_EQ(doc->_ensure_datatype_templates(), dtt);
    auto typed = load(scl("<DataTypeTemplates><LNodeType id=\"L\"/><DOType id=\"\"/><DAType id=\"D\"/>"
                          "<EnumType/></DataTypeTemplates>"));
    // The empty id of the DOType and the missing id of the EnumType are both left out.
    EXPECT_EQ(typed->_local_template_ids(), (std::set<std::string>{"L", "D"}));
}

TEST(SclConfig, RenameLocalIedFollowsConnectedApsAndInternalAddresses) {
    // The second ExtRef begins with TEMPLATEX, so a plain prefix comparison would wrongly change
    // it; the part before the first $ has to match as a whole.
    auto doc = load(scl(
        "<Communication><SubNetwork><ConnectedAP iedName=\"TEMPLATE\" apName=\"AP1\"/>"
        "<ConnectedAP iedName=\"OTHER\" apName=\"AP1\"/></SubNetwork></Communication>"
        "<IED name=\"TEMPLATE\"><LDevice inst=\"LD0\"><LN0 lnClass=\"LLN0\"><Inputs>"
        "<ExtRef iedName=\"TEMPLATE\" intAddr=\"TEMPLATE$LD0$GGIO1$Ind1$stVal\"/>"
        "<ExtRef intAddr=\"TEMPLATEX$LD0$GGIO1$Ind1\"/></Inputs></LN0></LDevice></IED>"));
    doc->rename_local_ied("DEV1A2B");
    EXPECT_EQ(doc->get_ied_name(), "DEV1A2B");
    auto aps = doc->find_all(doc->root(), "ConnectedAP");
    EXPECT_STREQ(aps[0].attribute("iedName").value(), "DEV1A2B");
    // OTHER uses the same apName, so access points are chosen by iedName.
    EXPECT_STREQ(aps[1].attribute("iedName").value(), "OTHER");
    auto exts = doc->find_all(doc->root(), "ExtRef");
    EXPECT_STREQ(exts[0].attribute("intAddr").value(), "DEV1A2B$LD0$GGIO1$Ind1$stVal");
    // The rename rewrites the internal address of an ExtRef but leaves its iedName as it was.
    EXPECT_STREQ(exts[0].attribute("iedName").value(), "TEMPLATE");
    EXPECT_STREQ(exts[1].attribute("intAddr").value(), "TEMPLATEX$LD0$GGIO1$Ind1");

    // An empty name and the current name both leave the document's name unchanged.
    for (const char* unchanged : {"", "DEV1A2B"}) {
        doc->rename_local_ied(unchanged);
        EXPECT_EQ(doc->get_ied_name(), "DEV1A2B");
    }
}

TEST(SclConfig, ValidateBeforeExport) {
    // Returns the problems as messages to show, and an empty list when the document may be
    // exported.
    EXPECT_EQ(load(scl("<Header/>"))->validate_before_export(),
              std::vector<std::string>{"IEC 61850: локальний IED не знайдено"});
    EXPECT_EQ(load(scl("<IED name=\"TEMPLATE\"/>"))->validate_before_export(),
              std::vector<std::string>{"Перед збереженням або upload змініть службову назву IED TEMPLATE"});
    EXPECT_TRUE(load(scl("<IED name=\"DEV1\"/>"))->validate_before_export().empty());
    // Any other refused name is named, with the rule and the remedy.
    const std::vector<std::string> refused = load(scl("<IED name=\"dev-1\"/>"))->validate_before_export();
    ASSERT_EQ(refused.size(), 1u);
    // Looks for fragments and not the full text: the refused name, the length rule, and two places
    // where the name can be changed.
    for (const char* part : {"IED name \"dev-1\"", "1..64 символи", "Access Points", "ied.rename"})
        EXPECT_NE(refused[0].find(part), std::string::npos) << part << " in " << refused[0];
}

TEST(SclConfig, IedNameRule) {
    struct Case {
        std::string value;
        bool allow_template, ok, warning;
        std::string message;
    };
    const std::string bad = "IED name: 1..64 символи, тільки великі латинські літери, перший символ літера, далі літери/цифри/_";
    // Outer blanks are ignored, so " TEMPLATE " is still recognised as the placeholder name, which
    // passes with a warning when allow_template is set and is refused otherwise. The length limit
    // is tested on both sides: 64 letters pass, 65 do not. An underscore is accepted inside a name
    // but not as its first character.
    std::vector<Case> cases = {
        {"  ", true, false, false, "IED name не може бути порожнім"},
        {"TEMPLATE", true, true, true, "TEMPLATE дозволено тільки для ICD-шаблону"},
        {" TEMPLATE ", false, false, false, "Перед збереженням або upload змініть службову назву IED TEMPLATE"},
        {"A", false, true, false, ""},
        {"DEV1A2B", false, true, false, ""},
        {"Dev1", false, false, false, bad},
        {"1DEV", false, false, false, bad},
        {"BAY1_Q01", false, true, false, ""},
        {"_DEV", false, false, false, bad},
        {"DEV-1", false, false, false, bad},
        {std::string(64, 'A'), false, true, false, ""},
        {std::string(65, 'A'), false, false, false, bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ValidationResult r = validate_ied_name(c.value, c.allow_template);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.warning, c.warning);
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(SclNavigator, ParentsAndAncestors) {
    auto doc = load(scl(IED_BODY));
    pugi::xml_node ld = doc->find_first(doc->root(), "LDevice");
    pugi::xml_node ln = doc->find_first(doc->root(), "LN");
    EXPECT_EQ(SclTreeNavigator::find_parent(doc->root(), ln), ld);
    // The root has no parent within its own tree, so the result is null.
    EXPECT_FALSE(SclTreeNavigator::find_parent(doc->root(), doc->root()));
    // The search covers the subtree of the given node. The IED lies above the LDevice, so its
    // parent is not found from there.
    EXPECT_FALSE(SclTreeNavigator::find_parent(ld, doc->get_local_ied()));
    EXPECT_EQ(doc->navigator.get_parent_ldevice(ln), ld);
    // The search starts above the given element: an LDevice is not its own parent.
    EXPECT_FALSE(doc->navigator.get_parent_ldevice(ld));
    EXPECT_EQ(doc->navigator.get_ied_name_for_element(ln), "DEV1");
    EXPECT_EQ(doc->navigator.find_local_ln0_for_item("LD0"), doc->find_first(doc->root(), "LN0"));
    EXPECT_FALSE(doc->navigator.find_local_ln0_for_item("LD9"));
}

TEST(SclReferences, NameAndPathForms) {
    EXPECT_EQ(SclReferenceBuilder::make_ln_name("", "GGIO", "1"), "GGIO1");
    EXPECT_EQ(SclReferenceBuilder::make_ln_name("MMSREC", "GGIO", "1"), "MMSRECGGIO1");
    EXPECT_EQ(SclReferenceBuilder::make_extref_path("DEV1A2B", "LD0", "GGIO1", "Ind1", "stVal"),
              "DEV1A2B$LD0$GGIO1$Ind1$stVal");
    // An empty last part is dropped together with its $, so the path does not end in a separator.
    // The dot in Pos.stSeld passes through as it is.
    EXPECT_EQ(SclReferenceBuilder::make_extref_path("D", "LD0", "CSWI1", "Pos.stSeld", ""), "D$LD0$CSWI1$Pos.stSeld");
}

TEST(SclValues, AddressAndChildText) {
    auto doc = load(scl("<Communication><SubNetwork><ConnectedAP iedName=\"A\"/>"
                        "<ConnectedAP iedName=\"B\"><Address><P type=\"IP\">1.1.1.1</P><P type=\"IP\">2.2.2.2</P>"
                        "<P type=\"X\"/></Address><MinTime>4</MinTime></ConnectedAP></SubNetwork></Communication>"));
    auto aps = doc->find_all(doc->root(), "ConnectedAP");
    EXPECT_TRUE(SclValueHelper::address_map(pugi::xml_node{}).empty());
    AddressMap b = SclValueHelper::address_map(doc->child(aps[1], "Address"));
    // With two P elements of one type the later one wins, so IP is 2.2.2.2. A P without text is
    // kept with an empty value, which differs from a type that is absent.
    EXPECT_EQ(b, (AddressMap{{"IP", "2.2.2.2"}, {"X", ""}}));

    // This access point has no Address, so the call has to create both the Address and the P.
    doc->values.set_address_value(aps[0], "IP", "10.0.0.1");
    EXPECT_EQ(SclValueHelper::address_map(doc->child(aps[0], "Address")), (AddressMap{{"IP", "10.0.0.1"}}));
    doc->values.set_address_value(aps[0], "IP", "10.0.0.2");
    // Setting the same type again replaces the text; a second P would make the size 2.
    EXPECT_EQ(doc->children(doc->child(aps[0], "Address"), "P").size(), 1u);
    doc->values.set_address_value(pugi::xml_node{}, "IP", "x");  // no effect, no failure

    EXPECT_EQ(doc->values.get_child_text(aps[1], "MinTime"), "4");
    // A missing child reads as empty, the same as a child without text.
    EXPECT_EQ(doc->values.get_child_text(aps[1], "MaxTime"), "");
    // MaxTime does not exist yet, so the setter has to create it.
    doc->values.set_child_text(aps[1], "MaxTime", "3000");
    EXPECT_EQ(doc->values.get_child_text(aps[1], "MaxTime"), "3000");
}

}  // namespace
}  // namespace kvx::scl
