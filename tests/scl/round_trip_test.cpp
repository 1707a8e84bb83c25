// External IED import into one of our templates, a subscription, save and
// reload; then removal of the external IED leaves no type behind.
#include <gtest/gtest.h>

#include <functional>

#include "kvx/scl/external_references_manager.hpp"
#include "scl2_test_util.hpp"

namespace kvx::scl {
namespace {

using Strings = std::vector<std::string>;

// Flattens the tree depth first, a node before its children, one line of six fields joined by "|".
// Two trees compare equal only if their nodes come in the same order, and a mismatch prints as
// readable text.
Strings describe(const std::vector<ExternalNode>& nodes) {
    Strings out;
    // A std::function, because the lambda calls itself by name for the children.
    std::function<void(const ExternalNode&)> walk = [&](const ExternalNode& n) {
        out.push_back(std::string(kind_name(n.kind)) + "|" + n.name + "|" + n.path + "|" + n.fc + "|" + n.bType + "|" + n.type);
        for (const ExternalNode& c : n.children) walk(c);
    };
    for (const ExternalNode& n : nodes) walk(n);
    return out;
}

// Depth-first search for a data attribute (da or bda) at the path; a node of another kind with the
// same path is passed over and its children are still searched. The pointer returned points into
// the caller's vector and is valid only as long as that vector is.
const ExternalNode* find_node(const std::vector<ExternalNode>& nodes, const std::string& path) {
    for (const ExternalNode& n : nodes) {
        if (n.path == path && (n.kind == ExternalNodeKind::da || n.kind == ExternalNodeKind::bda)) return &n;
        if (const ExternalNode* found = find_node(n.children, path)) return found;
    }
    return nullptr;
}

/// Every LN's type, and every DO of it, resolves in the templates.
void expect_types_resolve(const Iec61850Config& config) {
    const TypeIndex index = config.types.build_type_index();
    int lns = 0;
    for (const char* tag : {"LN0", "LN"})
        config.for_each(config.root(), tag, [&](pugi::xml_node ln) {
            ++lns;
            auto lnt = index.lntype.find(TypeResolver::ln_type_id(ln));
            // Inside the lambda a failed ASSERT leaves only the lambda: this LN's DOs are skipped,
            // which keeps the end iterator from being dereferenced, and the walk goes on to the
            // next LN.
            ASSERT_NE(lnt, index.lntype.end()) << TypeResolver::ln_type_id(ln);
            for (pugi::xml_node d : config.children(lnt->second, "DO"))
                EXPECT_TRUE(index.dotype.count(d.attribute("type").value())) << d.attribute("type").value();
        });
    // Without an LN the checks above would pass having tested nothing.
    EXPECT_GT(lns, 0);
}

// Ids of the templates, of whatever kind, that begin with "RT_"; an element without an id reads as
// an empty string and is left out.
std::vector<std::string> rt_types(const Iec61850Config& config) {
    std::vector<std::string> out;
    pugi::xml_node dtt = config.find_first(config.root(), "DataTypeTemplates");
    for (pugi::xml_node t : dtt.children())
        if (std::string_view(t.attribute("id").value()).starts_with("RT_")) out.push_back(t.attribute("id").value());
    return out;
}

TEST(ExternalIedRoundTrip, ImportSubscribeSaveReloadDelete) {
    KVX_REQUIRE_SHARED("scl-samples/mz-automation__libiec61850__examples__server_example_goose__simpleIO_direct_control_goose.cid");
    auto config = Iec61850Config::from_file(test::template_path("02030101/INIT.CID"));
    config->rename_local_ied("F21A");
    const auto name = config->import_external_ied_from_file(test::shared_path(
        "scl-samples/mz-automation__libiec61850__examples__server_example_goose__simpleIO_direct_control_goose.cid"));
    ASSERT_EQ(name.ied_name, "simpleIO");
    ASSERT_TRUE(name.imported());
    // Held in a variable to the end of the test: publisher points into it, and the reloaded tree
    // is compared with it.
    const auto external = config->extref.get_external_goose_tree("simpleIO");
    const ExternalNode* publisher = find_node(external, "simpleIO$GenericIO$GGIO1$SPCSO2$stVal");
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(publisher->bType, "BOOLEAN");
    auto local = config->signal_tree.get_signal_tree();
    SignalItemIndex index(local);
    ASSERT_TRUE(config->extref.create_ext_ref(test::find_item(index, "GSBIGGIO1", "Ind12", "subVal"), publisher));

    const auto reloaded = Iec61850Config::from_bytes(config->prepare_to_save());
    EXPECT_EQ(describe(reloaded->extref.get_external_goose_tree("simpleIO")), describe(external));
    const auto refs = reloaded->extref.get_existing_ext_refs();
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].internalAddress, "F21A$LD0$GSBIGGIO1$Ind12$subVal");
    EXPECT_EQ(refs[0].externalAddress, "simpleIO$GenericIO$GGIO1$SPCSO2$stVal");
    expect_types_resolve(*reloaded);
    // Shows that such types exist before the removal, so that finding none afterwards means
    // something.
    EXPECT_FALSE(rt_types(*reloaded).empty());

    // The removal runs on the reloaded document, so it has only what the saved file holds to work
    // from.
    reloaded->extref.delete_external_ied("simpleIO");
    const auto cleaned = Iec61850Config::from_bytes(reloaded->prepare_to_save());
    EXPECT_TRUE(rt_types(*cleaned).empty());
    EXPECT_TRUE(cleaned->extref.get_existing_ext_refs().empty());
    EXPECT_TRUE(cleaned->extref.get_external_ieds().empty());
    // The remaining LNs must still find their types: the removal may not take one they use.
    expect_types_resolve(*cleaned);
}

TEST(ExternalIedRoundTrip, FirstIedOfASubstationFile) {
    KVX_REQUIRE_SHARED("scl-samples/robidev__iec61850_open_server__scd__open_substation.scd");
    auto config = Iec61850Config::from_file(test::template_path("02030100/INIT.CID"));
    const auto name = config->import_external_ied_from_file(
        test::shared_path("scl-samples/robidev__iec61850_open_server__scd__open_substation.scd"));
    ASSERT_TRUE(name.imported());
    EXPECT_EQ(config->extref.get_external_ieds().size(), 1u);
    EXPECT_EQ(config->extref.get_external_ieds()[0].name, name.ied_name);
    // The temporary document lives until the end of this statement, long enough for the check.
    expect_types_resolve(*Iec61850Config::from_bytes(config->prepare_to_save()));
}

}  // namespace
}  // namespace kvx::scl
