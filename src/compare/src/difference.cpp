/*
 * Works on finished difference trees: it sums their nodes by kind of change, tells whether a
 * result is empty, and finds a group by title. Counting recurses through two overloads, one for a
 * node and one for a list, and leaves out the nodes that merely lead to differences below them.
 */
#include "kvx/compare/difference.hpp"

namespace kvx::compare {

DiffCounts& DiffCounts::operator+=(const DiffCounts& other) {
    added += other.added;
    removed += other.removed;
    changed += other.changed;
    moved += other.moved;
    renumbered += other.renumbered;
    return *this;
}

bool holds_only(const DiffNode& node) {
    if (node.change != Change::changed) return false;
    // An element whose own text is the same, or a type reference whose
    // definition changed: what changed is below.
    if (node.subject == Subject::element) return node.old_value == node.new_value;
    // An attribute with children is a holder even when its two values differ, so just the nodes
    // below it are counted.
    return !node.children.empty();
}

DiffCounts count_differences(const DiffNode& node) {
    // Children are counted before the holder test, so a moved node with two changed attributes
    // gives one moved and two changed.
    DiffCounts counts = count_differences(node.children);
    if (holds_only(node)) return counts;
    switch (node.change) {
        case Change::added: ++counts.added; break;
        case Change::removed: ++counts.removed; break;
        case Change::changed: ++counts.changed; break;
        case Change::moved: ++counts.moved; break;
        case Change::renumbered: ++counts.renumbered; break;
    }
    return counts;
}

DiffCounts count_differences(const std::vector<DiffNodePtr>& nodes) {
    DiffCounts counts;
    for (const DiffNodePtr& n : nodes) counts += count_differences(*n);
    return counts;
}

bool Difference::equal() const {
    // Differences past the listing limit appear in no group, so empty groups alone do not prove
    // equality.
    if (unlisted != 0) return false;
    for (const DiffGroup& g : groups)
        if (!g.nodes.empty()) return false;
    return true;
}

const DiffGroup* Difference::group(std::string_view title) const {
    for (const DiffGroup& g : groups)
        if (g.title == title) return &g;
    return nullptr;
}

std::string_view change_name(Change change) {
    switch (change) {
        case Change::added: return "added";
        case Change::removed: return "removed";
        case Change::changed: return "changed";
        case Change::moved: return "moved";
        case Change::renumbered: return "renumbered";
    }
    return "changed";
}

}  // namespace kvx::compare
