/*
 * Compares two SCL configurations and returns their differences as two groups of nested nodes, one
 * for the header and one for the configuration. At each level the element children are turned into
 * entries with a name and a key, paired with the other side by that identity, and each pair is
 * compared in turn: attributes first, then children. Data types are not compared where they are
 * defined but where an attribute refers to them, and the result for a pair of types is kept for
 * later references. One listing limit is shared by the whole comparison, so what is compared first
 * is listed first and the rest is only counted.
 */
#include "kvx/compare/scl_compare.hpp"

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kvx/scl/iec61850_config.hpp"
#include "list_matching.hpp"
#include "listing.hpp"
#include "scl_identity.hpp"
#include "scl_names.hpp"
#include "type_content.hpp"

namespace kvx::compare {

namespace {

using namespace detail;
using NodeList = std::vector<DiffNodePtr>;

// One element child as the matching sees it.
struct Child {
    pugi::xml_node node;
    QualifiedName name;
    std::string key;
    // Not part of the identity: a member that changed its place must still pair up with its old
    // self before it can be called moved.
    std::size_t position = 0;  // among the siblings whose order is meaning, 1-based; 0 for the others

    // What the compare shows as the kind: the local name, or "{URI}name".
    std::string shown_name() const { return name.shown(); }
    // The kind rules apply to: the local name in the document namespace only.
    std::string_view kind() const { return name.ns.empty() ? name.local : std::string_view{}; }
};

// Must agree with identity_hash: match_lists looks for partners only among members with an equal
// hash, so a field added here may be left out of the hash, but the hash may not use a field that
// is ignored here.
bool same_identity(const Child& a, const Child& b) { return a.name == b.name && a.key == b.key; }

// The factors keep equal strings in different fields from cancelling out. With a plain XOR, a
// local name "P" with the key "P" would give 0, as would every other element whose key equals its
// name.
std::size_t identity_hash(const Child& c) {
    const std::hash<std::string_view> h;
    return h(c.name.ns) ^ (h(c.name.local) * 31) ^ (h(c.key) * 1000003);
}

// What a part of the comparison covers at the root.
enum class Part { header, configuration };

// Serves one comparison: the listing count and the type results build up during run() and are not
// reset. The documents and the options are held by reference and must outlive the object.
class SclComparer {
public:
    SclComparer(const scl::Iec61850Config& before, const scl::Iec61850Config& after, const SclCompareOptions& options)
        : before_(before), after_(after), types_before_(before), types_after_(after), options_(options),
          listing_(options.max_listed) {}

    Difference run();

private:
    struct Side {
        const scl::Iec61850Config& document;
        TypeContent& types;
    };
    Side before() { return {before_, types_before_}; }
    Side after() { return {after_, types_after_}; }

    std::vector<Child> children_of(const Side& side, pugi::xml_node parent, std::string_view parent_kind,
                                   const Part* root_part) const;
    bool in_scope(const Child& child, const Part* root_part) const;

    void compare_lists(const std::vector<Child>& before, const std::vector<Child>& after, NodeList& out);
    /// The differences inside two matched elements (attributes, text, children).
    void compare_content(const Child& before, const Child& after, bool definition, NodeList& out);
    void compare_attributes(const Child& before, const Child& after, bool definition, NodeList& out);
    /// Two attributes that name data types: equal when the types' content is.
    void compare_type_reference(const Child& before, const Child& after, std::string_view attribute,
                                NodeList& out);
    std::shared_ptr<const NodeList> compare_types(pugi::xml_node before, pugi::xml_node after,
                                                  std::string_view kind);
    NodeList unused_types();

    // New nodes, counted against the listing limit (null past it).
    std::shared_ptr<DiffNode> difference(Change change, Subject subject, std::string name, std::string key = {});
    std::shared_ptr<DiffNode> holder(const Child& child, NodeList children);

    const scl::Iec61850Config& before_;
    const scl::Iec61850Config& after_;
    TypeContent types_before_, types_after_;
    const SclCompareOptions& options_;
    // Shared by both groups and by the nested type comparisons, so its count covers the whole
    // result.
    Listing listing_;
    // Finished comparisons of type definitions, keyed by the old and the new node. A pair referred
    // to many times is compared once, and the differences inside it count against the limit once.
    std::map<std::pair<const void*, const void*>, std::shared_ptr<const NodeList>> type_differences_;
    // The pairs being compared at this moment, from the outermost reference down. It stops a type
    // that contains itself from recursing without end.
    std::set<std::pair<const void*, const void*>> types_in_progress_;
    int type_nesting_ = 0;
};

std::shared_ptr<DiffNode> SclComparer::difference(Change change, Subject subject, std::string name, std::string key) {
    return listing_.difference(change, subject, std::move(name), std::move(key));
}

std::shared_ptr<DiffNode> SclComparer::holder(const Child& child, NodeList children) {
    return Listing::holder(child.shown_name(), child.key, std::move(children));
}

// `root_part` is set only for the children of the root, which it divides between the two groups;
// DataTypeTemplates belongs to neither, as types are reached through references. With an IED
// chosen, the root keeps that IED and Communication, and further down only the ConnectedAP entries
// of that IED remain. Elements of other namespaces have an empty kind, so at the root they appear
// in the configuration part, and only when no IED is chosen.
bool SclComparer::in_scope(const Child& child, const Part* root_part) const {
    const std::string_view kind = child.kind();
    if (root_part != nullptr) {
        if (*root_part == Part::header) return kind == "Header";
        if (kind == "Header" || kind == "DataTypeTemplates") return false;
        if (options_.ied.empty()) return true;
        if (kind == "IED") return options_.ied == child.node.attribute("name").value();
        return kind == "Communication";
    }
    if (!options_.ied.empty() && kind == "ConnectedAP")
        return options_.ied == child.node.attribute("iedName").value();
    return true;
}

// Lists the element children that are in scope, in document order. Text is left to element_text,
// and comments take no part. An empty `parent_kind`, as for the root, gives every child position
// 0, so none of them can be reported as moved.
std::vector<Child> SclComparer::children_of(const Side& side, pugi::xml_node parent, std::string_view parent_kind,
                                            const Part* root_part) const {
    std::vector<Child> out;
    const scl::NamespaceContext& names = side.document.namespaces();
    std::size_t position = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        // The key stays empty until the child is known to be in scope; in_scope needs only the
        // name and the attributes.
        Child child{c, element_name(names, c), {}};
        if (!in_scope(child, root_part)) continue;
        // Elements of other namespaces are told apart by the same keys: a
        // private copy of an FCDA by the FCDA's fields.
        child.key = element_key(c, child.name.local);
        // All ordered kinds under one parent share one counter: DA, SDO, DA in a DOType get 1, 2,
        // 3. A child whose order has no meaning keeps 0 and does not advance the counter, so
        // adding one does not shift the positions shown for the others.
        if (!parent_kind.empty() && !child.kind().empty() && order_is_meaning(parent_kind, child.kind()))
            child.position = ++position;
        out.push_back(std::move(child));
    }
    return out;
}

// Reports each pair and each unpaired member in the merged order of both lists. An unpaired
// element becomes a single node with its text and position; its attributes and children are not
// listed. A pair yields at most one node, with everything found inside it as children.
void SclComparer::compare_lists(const std::vector<Child>& before, const std::vector<Child>& after, NodeList& out) {
    const ListMatch match = match_lists(before, after, identity_hash, same_identity,
                                        [](const Child& c) { return c.position != 0; });
    for_each_in_merged_order(match, [&](std::size_t old_index, std::size_t new_index) {
        if (new_index == NO_MATCH || old_index == NO_MATCH) {
            const bool added = old_index == NO_MATCH;
            const Child& c = added ? after[new_index] : before[old_index];
            std::string scratch;
            if (auto node = difference(added ? Change::added : Change::removed, Subject::element, c.shown_name(), c.key)) {
                (added ? node->new_value : node->old_value) = element_text(c.node, scratch);
                (added ? node->new_position : node->old_position) = c.position;
                out.push_back(std::move(node));
            }
            return;
        }
        NodeList inner;
        const Child &o = before[old_index], &n = after[new_index];
        // Comes before the choice of a node, because a pair that neither moved nor changed its
        // text gets one only when something inside it differs.
        compare_content(o, n, false, inner);
        // Each text may be a view into its own buffer. With one buffer for both, reading the new
        // text could overwrite the old one before they are compared.
        std::string scratch_old, scratch_new;
        const std::string_view old_text = element_text(o.node, scratch_old);
        const std::string_view new_text = element_text(n.node, scratch_new);
        std::shared_ptr<DiffNode> node;
        // A move takes precedence over a changed text, so a member with both is one moved node.
        // The text change still shows, since both values are filled in below for every kind of
        // node.
        if (match.moved[old_index]) {
            if ((node = difference(Change::moved, Subject::element, n.shown_name(), n.key))) {
                node->old_position = o.position;
                node->new_position = n.position;
            }
        } else if (old_text != new_text) {
            node = difference(Change::changed, Subject::element, n.shown_name(), n.key);
        } else if (!inner.empty()) {
            node = holder(n, {});
        }
        if (!node) return;
        node->old_value = old_text;
        node->new_value = new_text;
        node->children = std::move(inner);
        out.push_back(std::move(node));
    });
}

// Matched elements have the same qualified name, so the kind of the new one holds for both.
// `definition` is not passed further down: only the type element itself has an id to ignore, and
// its children are compared as ordinary elements.
void SclComparer::compare_content(const Child& before, const Child& after, bool definition, NodeList& out) {
    compare_attributes(before, after, definition, out);
    const std::string_view kind = after.kind();
    compare_lists(children_of(this->before(), before.node, kind, nullptr),
                  children_of(this->after(), after.node, kind, nullptr), out);
}

namespace {

struct AttributeView {
    QualifiedName name;
    const char* value;
};

// Leaves out attributes whose resolved local name is empty and, for a type definition, its own
// unqualified id. The id only names the type, so two definitions that differ in nothing else must
// compare as equal.
std::vector<AttributeView> attributes_of(const scl::NamespaceContext& names, pugi::xml_node element,
                                         bool definition) {
    std::vector<AttributeView> out;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const QualifiedName name = attribute_name(names, element, a);
        if (name.local.empty() || (definition && name.ns.empty() && name.local == "id")) continue;
        out.push_back({name, a.value()});
    }
    return out;
}

// A prefix can stand for different namespaces in the two documents, so equal prefixed names prove
// nothing until they are resolved.
bool unqualified(pugi::xml_attribute a) { return std::strchr(a.name(), ':') == nullptr; }

}  // namespace

// Works in two stages: a walk over both attribute lists in step, which settles identical lists,
// and otherwise a lookup by resolved name in which order plays no part. Swapping name and desc
// therefore fails the first stage but reports nothing in the second.
void SclComparer::compare_attributes(const Child& before, const Child& after, bool definition, NodeList& out) {
    const std::string_view kind = after.kind();
    const bool may_name_types = !kind.empty() && (kind == "LN" || kind == "LN0" || kind == "DO" || kind == "SDO" ||
                                                  kind == "DA" || kind == "BDA");
    // Nearly every pair of matched elements holds the same attributes in the
    // same order: checked without building lists.
    bool same = true;
    pugi::xml_attribute x = before.node.first_attribute(), y = after.node.first_attribute();
    for (; x && y; x = x.next_attribute(), y = y.next_attribute()) {
        // The id of a definition ends the quick walk even when both are equal, as only
        // attributes_of can leave it out.
        if (std::strcmp(x.name(), y.name()) != 0 || !unqualified(x) || std::strcmp(x.value(), y.value()) != 0 ||
            (definition && std::strcmp(x.name(), "id") == 0)) {
            same = false;
            break;
        }
    }
    // Both lists must end together. If one is merely the beginning of the other, the walk finds no
    // mismatch, but one of x and y is still set.
    if (same && !x && !y) {
        // Identical attributes do not settle references: the same type id may name different
        // content in the two documents. The bType of the new side is enough here, because the old
        // one was just found equal.
        if (may_name_types)
            for (pugi::xml_attribute a = after.node.first_attribute(); a; a = a.next_attribute())
                if (referenced_type(kind, a.name(), after.node.attribute("bType").value()) != TypeKind::none)
                    compare_type_reference(before, after, a.name(), out);
        return;
    }
    const std::vector<AttributeView> old_list = attributes_of(before_.namespaces(), before.node, definition);
    const std::vector<AttributeView> new_list = attributes_of(after_.namespaces(), after.node, definition);
    // Marks the new attributes that have an old partner; those still unmarked after the loop are
    // the added ones.
    std::vector<bool> seen(new_list.size(), false);
    for (const AttributeView& o : old_list) {
        std::size_t i = 0;
        while (i < new_list.size() && !(new_list[i].name == o.name)) ++i;
        if (i == new_list.size()) {
            if (auto node = difference(Change::removed, Subject::attribute, o.name.shown())) {
                node->old_value = o.value;
                out.push_back(std::move(node));
            }
            continue;
        }
        seen[i] = true;
        const bool plain = !o.name.ns.empty() || !may_name_types;
        // The reference is followed only when both sides refer to the same sort of type. If bType
        // goes from Struct to Enum, `type` names a DAType on one side and an EnumType on the
        // other, so the two ids are compared as plain text and the change of bType is reported by
        // itself.
        if (!plain && referenced_type(kind, o.name.local, before.node.attribute("bType").value()) != TypeKind::none &&
            referenced_type(kind, o.name.local, after.node.attribute("bType").value()) ==
                referenced_type(kind, o.name.local, before.node.attribute("bType").value())) {
            compare_type_reference(before, after, o.name.local, out);
            continue;
        }
        if (std::strcmp(o.value, new_list[i].value) == 0) continue;
        if (auto node = difference(Change::changed, Subject::attribute, o.name.shown())) {
            node->old_value = o.value;
            node->new_value = new_list[i].value;
            out.push_back(std::move(node));
        }
    }
    for (std::size_t i = 0; i < new_list.size(); ++i) {
        if (seen[i]) continue;
        if (auto node = difference(Change::added, Subject::attribute, new_list[i].name.shown())) {
            node->new_value = new_list[i].value;
            out.push_back(std::move(node));
        }
    }
}

// Compares what the ids stand for. Different ids for equal content are no difference, while one id
// with different content is, with the details as children. Equal fingerprints end the work early;
// unequal ones only mean that the definitions have to be compared in detail.
void SclComparer::compare_type_reference(const Child& before, const Child& after, std::string_view attribute,
                                         NodeList& out) {
    const std::string name(attribute);
    const char* old_id = before.node.attribute(name.c_str()).value();
    const char* new_id = after.node.attribute(name.c_str()).value();
    const pugi::xml_node old_type = types_before_.referenced(before.node, before.kind(), attribute);
    const pugi::xml_node new_type = types_after_.referenced(after.node, after.kind(), attribute);
    if (old_type && new_type) {
        if (types_before_.fingerprint(old_type) == types_after_.fingerprint(new_type)) return;
        std::shared_ptr<const NodeList> inside = compare_types(old_type, new_type, element_name(before_.namespaces(), old_type).local);
        if (inside->empty()) return;  // the same content in another order where order is no meaning
        // Built directly and not through difference(): the differences inside are already counted,
        // and the reference to them is not counted as a further one.
        auto node = std::make_shared<DiffNode>();
        node->subject = Subject::attribute;
        node->name = name;
        node->old_value = old_id;
        node->new_value = new_id;
        // Copies the pointers, not the nodes, so every reference to this pair of types shares the
        // same nodes below it.
        node->children = *inside;
        out.push_back(std::move(node));
        return;
    }
    // A type defined on one side only is a difference even under the same
    // id; a type defined on neither side is known by its id alone.
    if (std::strcmp(old_id, new_id) == 0 && static_cast<bool>(old_type) == static_cast<bool>(new_type)) return;
    // With the id "T1" on both sides but a definition only in the old document, the values become
    // "T1" and "T1 (undefined)", which makes the reason visible although the ids are equal.
    if (auto node = difference(Change::changed, Subject::attribute, name)) {
        const auto shown = [](const char* id, bool defined) { return std::string(id) + (defined ? "" : " (undefined)"); };
        node->old_value = shown(old_id, old_type);
        node->new_value = shown(new_id, new_type);
        out.push_back(std::move(node));
    }
}

// Returns the differences between two definitions from the stored results or by comparing their
// content. The keys are the addresses of the parsed nodes, so both documents must stay loaded and
// unchanged while this object works.
std::shared_ptr<const NodeList> SclComparer::compare_types(pugi::xml_node before, pugi::xml_node after,
                                                           std::string_view kind) {
    const auto key = std::make_pair(before.internal_object(), after.internal_object());
    if (auto it = type_differences_.find(key); it != type_differences_.end()) return it->second;
    // Handed out without being stored under the pair, so a comparison that was cut short here does
    // not stand in for the full result.
    static const auto nothing = std::make_shared<const NodeList>();
    // A type met again below itself, or nested past the limit, is taken as
    // equal there: its differences are reported where it was entered.
    if (type_nesting_ >= MAX_TYPE_NESTING || !types_in_progress_.insert(key).second) return nothing;
    ++type_nesting_;
    NodeList inside;
    // Both sides get the same kind and an empty key, since the reference has already paired them.
    // Their ids may differ and are left out because `definition` is true.
    const Child old_child{before, {{}, kind}, {}}, new_child{after, {{}, kind}, {}};
    compare_content(old_child, new_child, true, inside);
    --type_nesting_;
    types_in_progress_.erase(key);
    auto shared = std::make_shared<const NodeList>(std::move(inside));
    type_differences_.emplace(key, shared);
    return shared;
}

// A definition with the same content on the other side is passed over whatever its id, and even if
// it is in use there, so renaming an unused type reports nothing. An unused type whose content
// changed appears twice, as removed and as added.
NodeList SclComparer::unused_types() {
    // Types no logical node uses change nothing a device serves; they are
    // listed when the other document has no definition of the same content.
    NodeList out;
    // Must come before the calls to used() in `report`, which rely on these marks.
    types_before_.mark_used();
    types_after_.mark_used();
    const auto definitions = [](const scl::Iec61850Config& document) {
        std::vector<std::pair<pugi::xml_node, std::string_view>> list;
        pugi::xml_node templates = document.datatype_templates();
        for (pugi::xml_node c = templates.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            const QualifiedName name = element_name(document.namespaces(), c);
            if (name.ns.empty() && (name.local == "LNodeType" || name.local == "DOType" ||
                                    name.local == "DAType" || name.local == "EnumType"))
                list.emplace_back(c, name.local);
        }
        return list;
    };
    const auto old_list = definitions(before_), new_list = definitions(after_);
    // The kind is mixed into the fingerprint so that definitions of different kinds are not taken
    // for the same content. `report` must build its lookup value in the same way.
    const auto contents = [](TypeContent& types, const auto& list) {
        std::unordered_set<std::uint64_t> set;
        for (const auto& [node, kind] : list) set.insert(types.fingerprint(node) ^ std::hash<std::string_view>{}(kind));
        return set;
    };
    const auto old_contents = contents(types_before_, old_list), new_contents = contents(types_after_, new_list);
    const auto report = [&](TypeContent& types, const auto& list, const auto& other_contents, Change change) {
        for (const auto& [node, kind] : list) {
            if (types.used(node) ||
                other_contents.count(types.fingerprint(node) ^ std::hash<std::string_view>{}(kind)) != 0)
                continue;
            if (auto d = difference(change, Subject::element, std::string(kind), node.attribute("id").value()))
                out.push_back(std::move(d));
        }
    };
    report(types_before_, old_list, new_contents, Change::removed);
    report(types_after_, new_list, old_contents, Change::added);
    return out;
}

// Compares the header, then the configuration, then the unused types, and this order decides who
// gets the room in the listing. With a limit of 5 and five differences in the header, all later
// ones are only counted.
Difference SclComparer::run() {
    if (!options_.ied.empty()) {
        const auto holds = [&](const scl::Iec61850Config& d) {
            for (pugi::xml_node ied : d.children(d.root(), "IED"))
                if (options_.ied == ied.attribute("name").value()) return true;
            return false;
        };
        // One document holding the IED is enough: it is then reported as added or removed. Only a
        // name found in neither is refused, which would otherwise look like a result without IED
        // differences.
        if (!holds(before_) && !holds(after_))
            throw std::invalid_argument("no IED named '" + options_.ied + "' in either file");
    }
    const pugi::xml_node old_root = before_.root(), new_root = after_.root();
    const Child old_top{old_root, element_name(before_.namespaces(), old_root), {}};
    const Child new_top{new_root, element_name(after_.namespaces(), new_root), {}};

    Difference result;
    DiffGroup header{std::string(HEADER_GROUP), {}};
    NodeList root_attributes;
    // The two roots are paired without a look at their names or keys. Their attributes go to the
    // header group, under a holder named after the new root.
    compare_attributes(old_top, new_top, false, root_attributes);
    if (!root_attributes.empty()) header.nodes.push_back(holder(new_top, std::move(root_attributes)));
    const Part header_part = Part::header, configuration_part = Part::configuration;
    compare_lists(children_of(before(), old_root, {}, &header_part), children_of(after(), new_root, {}, &header_part),
                  header.nodes);

    DiffGroup configuration{std::string(CONFIGURATION_GROUP), {}};
    compare_lists(children_of(before(), old_root, {}, &configuration_part),
                  children_of(after(), new_root, {}, &configuration_part), configuration.nodes);
    // Definitions belong to the document as a whole and not to one IED, so this list is made only
    // for a full comparison.
    if (options_.ied.empty()) {
        NodeList unused = unused_types();
        if (!unused.empty()) {
            auto node = std::make_shared<DiffNode>();
            node->name = "DataTypeTemplates";
            node->key = "(unused)";
            node->children = std::move(unused);
            configuration.nodes.push_back(std::move(node));
        }
    }
    result.groups.push_back(std::move(header));
    result.groups.push_back(std::move(configuration));
    // Read last, since each step above may still add to the count.
    result.unlisted = listing_.unlisted();
    return result;
}

}  // namespace

Difference compare_scl(const scl::Iec61850Config& before, const scl::Iec61850Config& after,
                       const SclCompareOptions& options) {
    return SclComparer(before, after, options).run();
}

}  // namespace kvx::compare
