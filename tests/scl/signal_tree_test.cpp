/*
 * Checks the signal tree and the type lookups beneath it on SCL text built in memory. Each test
 * wraps fragments with scl(), parses them with load() and reads the result through signal_tree or
 * types. The tree tests look at names, paths and order of the items, while the resolver tests
 * first build a TypeIndex and pass it to the lookups. Items and XML nodes refer back to the parsed
 * document, so `doc` has to stay in scope while they are used.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kvx/scl/iec61850_config.hpp"
#include "scl_test_util.hpp"

namespace kvx::scl {
namespace {

using test::load;
using test::scl;

// Two references lead nowhere: DO "Lost" names NONE and DA "missing" names NOPE. INC_T is reached
// twice, directly from LLN0_T and through SPS_T's "inner", so the same type must give different
// paths. In Oper_T only "own" has an fc of its own; the other members have to take theirs from the
// DA above.
const std::string TEMPLATES =
    "<DataTypeTemplates>"
    "<LNodeType id=\"LLN0_T\" lnClass=\"LLN0\"><DO name=\"Mod\" type=\"INC_T\" desc=\"Mode\"/></LNodeType>"
    "<LNodeType id=\"CSWI_T\" lnClass=\"CSWI\"><DO name=\"Pos\" type=\"DPC_T\"/><DO name=\"Lost\" type=\"NONE\"/>"
    "</LNodeType>"
    "<DOType id=\"INC_T\" cdc=\"INC\"><DA name=\"stVal\" fc=\"ST\" bType=\"Enum\" type=\"Beh\"/>"
    "<DA name=\"q\" fc=\"ST\" bType=\"Quality\"/></DOType>"
    "<DOType id=\"DPC_T\" cdc=\"DPC\"><DA name=\"Oper\" fc=\"CO\" bType=\"Struct\" type=\"Oper_T\"/>"
    "<SDO name=\"stSeld\" type=\"SPS_T\"/><DA name=\"missing\" fc=\"MX\" bType=\"Struct\" type=\"NOPE\"/></DOType>"
    "<DOType id=\"SPS_T\" cdc=\"SPS\"><SDO name=\"inner\" type=\"INC_T\"/><DA name=\"stVal\" fc=\"ST\" bType=\"BOOLEAN\"/>"
    "</DOType>"
    "<DAType id=\"Oper_T\"><BDA name=\"ctlVal\" bType=\"BOOLEAN\"/><BDA name=\"origin\" bType=\"Struct\" type=\"Orig_T\"/>"
    "<BDA name=\"own\" fc=\"SP\" bType=\"INT8\"/></DAType>"
    "<DAType id=\"Orig_T\"><BDA name=\"orCat\" bType=\"Enum\" type=\"Cat\"/></DAType>"
    "<EnumType id=\"Beh\"/><EnumType id=\"Cat\"/>"
    "</DataTypeTemplates>";

// The CSWI node stands before LN0 here, which lets the order test see LN0 moved to the front.
// GGIO's lnType matches no LNodeType, so that node has no children even with the templates
// present.
const std::string IED =
    "<IED name=\"DEV1\"><AccessPoint name=\"AP1\"><Server><LDevice inst=\"LD0\">"
    "<LN prefix=\"Q0\" lnClass=\"CSWI\" inst=\"1\" lnType=\"CSWI_T\" desc=\"breaker\"/>"
    "<LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"LLN0_T\"/>"
    "<LN lnClass=\"GGIO\" inst=\"9\" lnType=\"UNKNOWN\"/>"
    "</LDevice></Server></AccessPoint></IED>";

/// Every item of the tree, pre-order.
std::vector<const SignalItem*> flatten(const std::vector<SignalItem>& items) {
    // The result holds pointers into `items`, so the caller's vector must outlive it and stay
    // unchanged meanwhile.
    std::vector<const SignalItem*> out;
    // A std::function gives the lambda a name that it can call for the children.
    std::function<void(const SignalItem&)> walk = [&](const SignalItem& i) {
        out.push_back(&i);
        for (const auto& c : i.children) walk(c);
    };
    for (const auto& i : items) walk(i);
    return out;
}

// One line per item, with a label before each path field: an empty field still shows as "da=", and
// a value that lands in the wrong field is visible in the failed comparison.
std::string describe(const SignalItem& i) {
    return std::string(kind_name(i.kind)) + " " + i.name + " ld=" + i.ldInst + " ln=" + i.lnName + " do=" + i.doName +
           " da=" + i.daName + " fc=" + i.fc + " b=" + i.bType + " t=" + i.type;
}

TEST(SignalTree, PathRulesInSignalOrder) {
    auto doc = load(scl(IED + TEMPLATES));
    auto tree = doc->signal_tree.get_signal_tree();
    std::vector<std::string> got;
    for (const SignalItem* i : flatten(tree)) got.push_back(describe(*i));
    // SDO steps extend the do path and BDA steps the da path, and the da path starts afresh below
    // an SDO: "Oper.origin.orCat" under "Pos", but plain "stVal" under "Pos.stSeld.inner". An fc
    // is inherited until a member sets its own, so origin and orCat keep CO while own has SP.
    // Items with an unknown type are still listed, without children, and an SDO leaves the type
    // field empty.
    std::vector<std::string> expected = {
        "ied DEV1 ld= ln= do= da= fc= b= t=",
        "ldevice LD0 ld= ln= do= da= fc= b= t=",
        "ln LLN0 ld=LD0 ln=LLN0 do= da= fc= b= t=",
        "do Mod ld=LD0 ln=LLN0 do=Mod da= fc= b= t=INC_T",
        "da stVal ld=LD0 ln=LLN0 do=Mod da=stVal fc=ST b=Enum t=Beh",
        "da q ld=LD0 ln=LLN0 do=Mod da=q fc=ST b=Quality t=",
        "ln Q0CSWI1 ld=LD0 ln=Q0CSWI1 do= da= fc= b= t=",
        "do Pos ld=LD0 ln=Q0CSWI1 do=Pos da= fc= b= t=DPC_T",
        "da Oper ld=LD0 ln=Q0CSWI1 do=Pos da=Oper fc=CO b=Struct t=Oper_T",
        "bda ctlVal ld=LD0 ln=Q0CSWI1 do=Pos da=Oper.ctlVal fc=CO b=BOOLEAN t=",
        "bda origin ld=LD0 ln=Q0CSWI1 do=Pos da=Oper.origin fc=CO b=Struct t=Orig_T",
        "bda orCat ld=LD0 ln=Q0CSWI1 do=Pos da=Oper.origin.orCat fc=CO b=Enum t=Cat",
        "bda own ld=LD0 ln=Q0CSWI1 do=Pos da=Oper.own fc=SP b=INT8 t=",
        "sdo stSeld ld=LD0 ln=Q0CSWI1 do=Pos.stSeld da= fc= b= t=",
        "sdo inner ld=LD0 ln=Q0CSWI1 do=Pos.stSeld.inner da= fc= b= t=",
        "da stVal ld=LD0 ln=Q0CSWI1 do=Pos.stSeld.inner da=stVal fc=ST b=Enum t=Beh",
        "da q ld=LD0 ln=Q0CSWI1 do=Pos.stSeld.inner da=q fc=ST b=Quality t=",
        "da stVal ld=LD0 ln=Q0CSWI1 do=Pos.stSeld da=stVal fc=ST b=BOOLEAN t=",
        "da missing ld=LD0 ln=Q0CSWI1 do=Pos da=missing fc=MX b=Struct t=NOPE",
        "do Lost ld=LD0 ln=Q0CSWI1 do=Lost da= fc= b= t=NONE",
        "ln GGIO9 ld=LD0 ln=GGIO9 do= da= fc= b= t=",
    };
    EXPECT_EQ(got, expected);
    // Index 1 is the CSWI node, because LN0 was moved ahead of it.
    const SignalItem& cswi = tree[0].children[0].children[1];
    EXPECT_EQ(cswi.desc, "breaker");
    EXPECT_EQ(cswi.lnClass, "CSWI");
    EXPECT_EQ(cswi.prefix, "Q0");
    EXPECT_EQ(cswi.lnInst, "1");
    TypeIndex index = doc->types.build_type_index();
    // The item's element must be the very node that the path lookup finds, not merely one with
    // equal attributes.
    EXPECT_EQ(cswi.children[0].children[0].element, doc->types.find_da_by_path(index.dotype.at("DPC_T"), "Oper", index));
}

// Logical nodes are listed even when their types cannot be resolved, but templates without an IED
// give no tree at all.
TEST(SignalTree, WithoutTemplatesOrIed) {
    auto doc = load(scl(IED));
    auto tree = doc->signal_tree.get_signal_tree();
    ASSERT_EQ(tree.size(), 1u);
    for (const auto& ln : tree[0].children[0].children) EXPECT_TRUE(ln.children.empty());
    EXPECT_TRUE(load(scl(TEMPLATES))->signal_tree.get_signal_tree().empty());
}

TEST(TypeResolver, IndexAndPathLookups) {
    // The second DataTypeTemplates section must not be indexed: dotype stays at 3 (INC_T, DPC_T,
    // SPS_T) and SECOND is absent.
    auto doc = load(scl(IED + TEMPLATES + "<DataTypeTemplates><DOType id=\"SECOND\"/></DataTypeTemplates>"));
    TypeIndex index = doc->types.build_type_index();
    EXPECT_EQ(index.lntype.size(), 2u);
    EXPECT_EQ(index.dotype.size(), 3u);
    EXPECT_EQ(index.datype.size(), 2u);
    EXPECT_EQ(index.enumtype.size(), 2u);
    pugi::xml_node cswi_t = index.lntype.at("CSWI_T");
    EXPECT_EQ(doc->types.find_do_type_by_path(cswi_t, "Pos", index), index.dotype.at("DPC_T"));
    EXPECT_EQ(doc->types.find_do_type_by_path(cswi_t, "Pos.stSeld", index), index.dotype.at("SPS_T"));
    // A DO path may only step through SDOs, and Oper is a DA. A step that cannot be resolved gives
    // an empty node, which tests as false.
    EXPECT_FALSE(doc->types.find_do_type_by_path(cswi_t, "Pos.Oper", index));
    EXPECT_FALSE(doc->types.find_do_type_by_path(cswi_t, "Lost", index));
    pugi::xml_node dpc = index.dotype.at("DPC_T");
    EXPECT_STREQ(doc->types.find_da_by_path(dpc, "Oper", index).attribute("name").value(), "Oper");
    EXPECT_STREQ(doc->types.find_da_by_path(dpc, "Oper.origin.orCat", index).attribute("name").value(), "orCat");
    EXPECT_FALSE(doc->types.find_da_by_path(dpc, "Oper.nothing", index));
    // The DA "missing" exists, but its type NOPE does not, so the lookup cannot go one step
    // further.
    EXPECT_FALSE(doc->types.find_da_by_path(dpc, "missing.x", index));

    // The LN name is prefix, class and instance joined: "Q0" + "CSWI" + "1".
    LnIdentity id = TypeResolver::ln_identity(doc->find_first(doc->root(), "LN"));
    EXPECT_EQ(id.lnName, "Q0CSWI1");
    // Called directly on a DOType, the resolver knows no DO or LN above it, so its paths are
    // relative to that type.
    std::vector<SignalItem> bare = doc->types.collect_do_children(dpc, index);
    ASSERT_EQ(bare.size(), 3u);
    EXPECT_EQ(bare[1].doName, "stSeld");     // bare SDO name before the builder extends it
    EXPECT_EQ(bare[0].children[1].daName, "Oper.origin");
    EXPECT_TRUE(doc->types.collect_do_children(pugi::xml_node{}, index).empty());
}

TEST(TypeResolver, CyclicTemplatesAreCutAndFinish) {
    // A DAType holding itself through a BDA, two DATypes holding each other,
    // a DOType whose SDO leads back to it, and a BDA fan-out that would
    // explode exponentially without a budget.
    std::string fan;
    // Types F0 to F39 each have four members of the next type. F39 refers to F40, which is not
    // defined, so this chain ends by itself after 4^40 leaves and only a budget can stop it
    // earlier.
    for (int level = 0; level < 40; ++level) {
        fan += "<DAType id=\"F" + std::to_string(level) + "\">";
        for (int k = 0; k < 4; ++k)
            fan += "<BDA name=\"b" + std::to_string(k) + "\" bType=\"Struct\" type=\"F" + std::to_string(level + 1) + "\"/>";
        fan += "</DAType>";
    }
    auto doc = load(scl(
        "<IED name=\"C\"><LDevice inst=\"LD\"><LN0 lnClass=\"LLN0\" lnType=\"L\"/></LDevice></IED>"
        "<DataTypeTemplates><LNodeType id=\"L\"><DO name=\"A\" type=\"DO_A\"/></LNodeType>"
        "<DOType id=\"DO_A\"><SDO name=\"back\" type=\"DO_A\"/><DA name=\"self\" fc=\"ST\" bType=\"Struct\" type=\"SELF\"/>"
        "<DA name=\"ping\" fc=\"ST\" bType=\"Struct\" type=\"PING\"/></DOType>"
        "<DOType id=\"DO_F\"><DA name=\"fan\" fc=\"MX\" bType=\"Struct\" type=\"F0\"/></DOType>"
        "<DAType id=\"SELF\"><BDA name=\"again\" bType=\"Struct\" type=\"SELF\"/></DAType>"
        "<DAType id=\"PING\"><BDA name=\"pong\" bType=\"Struct\" type=\"PONG\"/></DAType>"
        "<DAType id=\"PONG\"><BDA name=\"ping\" bType=\"Struct\" type=\"PING\"/></DAType>" +
        fan + "</DataTypeTemplates>"));
    auto tree = doc->signal_tree.get_signal_tree();
    const SignalItem& a = tree[0].children[0].children[0].children[0];
    ASSERT_EQ(a.children.size(), 3u);
    const SignalItem& back = a.children[0];
    EXPECT_EQ(back.doName, "A.back");
    EXPECT_TRUE(back.children.empty());  // DO_A is already being expanded
    const SignalItem& self = a.children[1];
    // The member that closes the cycle is kept as an item and only its expansion is cut: self
    // lists "again", and "again" has no children.
    ASSERT_EQ(self.children.size(), 1u);
    EXPECT_EQ(self.children[0].daName, "self.again");
    EXPECT_TRUE(self.children[0].children.empty());
    const SignalItem& ping = a.children[2];
    // The cut comes when a type is met again on the current path: PING, PONG, then PING once more,
    // which stays childless.
    EXPECT_EQ(ping.children[0].children[0].daName, "ping.pong.ping");
    EXPECT_TRUE(ping.children[0].children[0].children.empty());
    // The fan-out stops at the item budget instead of growing as 4^40.
    TypeIndex index = doc->types.build_type_index();
    TypeExpansion expansion;
    expansion.max_items = 5000;
    auto fanned = doc->types.collect_do_children(index.dotype.at("DO_F"), index, &expansion);
    std::size_t count = flatten(fanned).size();
    // The DA "fan" itself counts towards the budget, so the flattened list and the counter agree
    // exactly.
    EXPECT_EQ(count, 5000u);
    EXPECT_EQ(expansion.items, 5000u);
    // The stack of types being expanded must be unwound even when the budget ends the work early.
    EXPECT_TRUE(expansion.path.empty());
}

TEST(SignalTree, NestedLdevicesAreFound) {
    auto doc = load(scl("<IED name=\"N\"><AccessPoint><Server><LDevice inst=\"A\"/></Server></AccessPoint>"
                        "<LDevice inst=\"B\"/></IED>"));
    auto tree = doc->signal_tree.get_signal_tree();
    // One LDevice lies under a Server and the other directly under the IED; both are found, in
    // document order.
    ASSERT_EQ(tree[0].children.size(), 2u);
    EXPECT_EQ(tree[0].children[0].name, "A");
    EXPECT_EQ(tree[0].children[1].name, "B");
}

}  // namespace
}  // namespace kvx::scl
