// Every real-world SCL sample against the program's own full save of it:
// the compare finds only what the save rules change on purpose, each
// difference named by the rule that made it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kvx/compare/difference_text.hpp"
#include "kvx/compare/scl_compare.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/testing/shared_files.hpp"

namespace kvx::compare {
namespace {

namespace fs = std::filesystem;

// One difference with the elements above it (their "NAME KEY" lines).
struct Found {
    std::string group;
    std::vector<const DiffNode*> path;  // the holders above it, outermost first
    const DiffNode* node;
    const std::vector<DiffNodePtr>* siblings;

    const DiffNode* parent() const { return path.empty() ? nullptr : path.back(); }
    bool below(std::string_view name) const {
        for (const DiffNode* p : path)
            if (p->name == name) return true;
        return false;
    }
    std::string text() const {
        std::string out = group;
        for (const DiffNode* p : path) out += " / " + p->name + (p->key.empty() ? "" : " " + p->key);
        return out + " / " + node_line(*node);
    }
};

void collect(const std::string& group, std::vector<const DiffNode*>& path, const std::vector<DiffNodePtr>& nodes,
             std::vector<Found>& out) {
    for (const DiffNodePtr& n : nodes) {
        if (!holds_only(*n)) out.push_back({group, path, n.get(), &nodes});
        path.push_back(n.get());
        collect(group, path, n->children, out);
        path.pop_back();
    }
}

// A name "{URI}local" with its namespace dropped: "local".
std::string without_namespace(const std::string& name) {
    return name.starts_with('{') ? name.substr(name.find('}') + 1) : name;
}

// The normalisations of the full save, each as a test of one difference.
struct SaveRule {
    const char* name;
    std::function<bool(const Found&)> made;
};

const std::vector<SaveRule>& save_rules() {
    static const std::vector<SaveRule> rules = {
        {"the root start tag is the canonical one (version, revision, schema location; other root attributes go)",
         [](const Found& f) {
             return f.group == HEADER_GROUP && f.path.size() == 1 && f.parent()->name == "SCL" &&
                    f.node->subject == Subject::attribute;
         }},
        {"type definitions no logical node uses are removed",
         [](const Found& f) {
             return f.parent() != nullptr && f.parent()->name == "DataTypeTemplates" && f.node->change == Change::removed;
         }},
        {"the Address of a ConnectedAP or GSE gets its fixed P list (IP-GATEWAY defaulting to IP)",
         [](const Found& f) {
             const bool owner = f.below("ConnectedAP") || f.below("GSE");
             if (!owner || !f.below("Communication")) return false;
             if (f.below("Address")) return true;  // a P added, dropped, given a value, or its attributes dropped
             return f.node->name == "Address" && f.node->change == Change::added;
         }},
        {"an element or attribute of a private namespace is written in the SCL namespace (unqualified)",
         [](const Found& f) {
             if (f.node->name.starts_with('{')) return f.node->change == Change::removed;
             if (f.node->change != Change::added) return false;
             for (const DiffNodePtr& s : *f.siblings)
                 if (s->change == Change::removed && s->name.starts_with('{') &&
                     without_namespace(s->name) == f.node->name && s->key == f.node->key)
                     return true;
             return false;
         }},
    };
    return rules;
}

TEST(SclCompareSavedSamples, OnlyTheSaveRulesMakeDifferences) {
    KVX_REQUIRE_SHARED("scl-samples");
    std::map<std::string, int> made;  // rule -> differences it explains, over all samples
    int compared_files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(KVX_SHARED_DIR) / "scl-samples")) {
        if (entry.path().extension() == ".md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::unique_ptr<scl::Iec61850Config> original;
        try {
            original = scl::Iec61850Config::from_file(entry.path());
        } catch (const std::exception&) {
            continue;  // the samples broken on purpose
        }
        const std::string saved_bytes = scl::Iec61850Config::from_file(entry.path())->prepare_to_save();
        const auto saved = scl::Iec61850Config::from_bytes(saved_bytes);
        ++compared_files;
        const Difference d = compare_scl(*original, *saved);
        EXPECT_EQ(d.unlisted, 0u);
        std::vector<Found> found;
        std::vector<const DiffNode*> path;
        for (const DiffGroup& g : d.groups) collect(g.title, path, g.nodes, found);
        for (const Found& f : found) {
            const SaveRule* rule = nullptr;
            for (const SaveRule& r : save_rules())
                if (r.made(f)) rule = &r;
            if (rule == nullptr) ADD_FAILURE() << "a difference no save rule makes: " << f.text();
            else ++made[rule->name];
        }
        // The save of the save changes nothing more.
        const auto resaved = scl::Iec61850Config::from_bytes(scl::Iec61850Config::from_bytes(saved_bytes)->prepare_to_save());
        const Difference again = compare_scl(*saved, *resaved);
        EXPECT_TRUE(again.equal()) << difference_text(again);
    }
    EXPECT_GE(compared_files, 15);
    // Every rule shows up in some sample: the list above is what the save does.
    for (const SaveRule& r : save_rules()) EXPECT_GT(made[r.name], 0) << r.name;
}

}  // namespace
}  // namespace kvx::compare
