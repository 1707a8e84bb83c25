#pragma once
// The result of comparing two configurations: a tree of differences in named
// groups ("Header and History" apart from the configuration itself, or the
// settings and signals of a ".104" file).
//
// A node names one element (by its kind and its identity among its siblings),
// one attribute or the text of an element, and says what happened to it.
// Element nodes that merely hold differences below them are `changed`; an
// added or removed element is one node, its content is not listed again.
// Subtrees may be shared: a data type whose content changed is reported below
// every logical node that uses it, from one subtree.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::compare {

enum class Change {
    added,       // only in the second configuration
    removed,     // only in the first
    changed,     // a value differs, or something below the element does
    moved,       // same identity, other position where order is meaning
    renumbered,  // the same signal under another address
};

enum class Subject {
    element,    // `name` is the element's kind, `key` its identity; its value is its own text
    attribute,  // `name` is the attribute's name
};

struct DiffNode;
using DiffNodePtr = std::shared_ptr<const DiffNode>;

struct DiffNode {
    Change change = Change::changed;
    Subject subject = Subject::element;
    std::string name;
    std::string key;
    /// Values before and after: an attribute's, an element's own text (a
    /// changed element whose values are equal only holds the differences
    /// below it), the addresses of a renumbered signal.
    std::string old_value, new_value;
    /// 1-based positions among the ordered siblings of the same kind (a
    /// dataset's members, a type's data objects); 0 where order means nothing.
    std::size_t old_position = 0, new_position = 0;
    std::vector<DiffNodePtr> children;
};

/// True for a node that only holds the differences below it (an element
/// whose own text is the same, a type reference whose definition changed).
bool holds_only(const DiffNode& node);

/// Counts of the differences in a tree: every node that is not merely a
/// holder of differences below it counts once.
struct DiffCounts {
    std::size_t added = 0, removed = 0, changed = 0, moved = 0, renumbered = 0;
    std::size_t total() const { return added + removed + changed + moved + renumbered; }
    DiffCounts& operator+=(const DiffCounts& other);
};

DiffCounts count_differences(const DiffNode& node);
DiffCounts count_differences(const std::vector<DiffNodePtr>& nodes);

/// A titled part of the result.
struct DiffGroup {
    std::string title;
    std::vector<DiffNodePtr> nodes;
};

struct Difference {
    std::vector<DiffGroup> groups;
    /// Differences found past the listing limit (counted, not listed).
    std::size_t unlisted = 0;

    bool equal() const;
    /// The group of that title, or null.
    const DiffGroup* group(std::string_view title) const;
};

/// How many differences one comparison lists at most; more are counted in
/// `Difference::unlisted`. Two unrelated substation files differ everywhere,
/// and the listing must not grow past what a user can read.
inline constexpr std::size_t MAX_LISTED_DIFFERENCES = 200'000;

std::string_view change_name(Change change);

}  // namespace kvx::compare
