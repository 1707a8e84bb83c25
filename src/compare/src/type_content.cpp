/*
 * Reduces a data type definition to a 64-bit hash of its attributes, text and ordered children,
 * and separately marks which definitions the logical nodes reach. Both walks follow type-naming
 * attributes through referenced(): fingerprint() and element_fingerprint() call each other to hash
 * a named type in place of its id, while mark_used() starts mark() from the logical nodes. Results
 * are keyed by node address, so they hold only while the document's tree stays unchanged. used()
 * answers false until mark_used() has run.
 */
#include "type_content.hpp"

#include <functional>
#include <string>

#include "kvx/scl/iec61850_config.hpp"
#include "scl_names.hpp"

namespace kvx::compare::detail {

namespace {

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// std::hash only has to repeat its result within one run, so fingerprints must not be stored.
std::uint64_t hash_text(std::string_view s) { return mix(std::hash<std::string_view>{}(s)); }

std::uint64_t combine(std::uint64_t seed, std::uint64_t value) {
    return mix(seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)));
}

}  // namespace

TypeContent::TypeContent(const scl::Iec61850Config& document)
    : document_(document), index_(document.types.type_index()) {}

const scl::NamespaceContext& TypeContent::names() const { return document_.namespaces(); }

pugi::xml_node TypeContent::find(TypeKind kind, std::string_view id) const {
    const scl::TypeMap* map = nullptr;
    switch (kind) {
        case TypeKind::lnode: map = &index_.lntype; break;
        case TypeKind::dotype: map = &index_.dotype; break;
        case TypeKind::datype: map = &index_.datype; break;
        case TypeKind::enumtype: map = &index_.enumtype; break;
        case TypeKind::none: return {};
    }
    auto it = map->find(id);
    return it == map->end() ? pugi::xml_node{} : it->second;
}

pugi::xml_node TypeContent::referenced(pugi::xml_node element, std::string_view kind,
                                       std::string_view attribute) const {
    const TypeKind type = referenced_type(kind, attribute, element.attribute("bType").value());
    if (type == TypeKind::none) return {};
    return find(type, element.attribute(std::string(attribute).c_str()).value());
}

std::uint64_t TypeContent::fingerprint(pugi::xml_node definition, int nesting) {
    const void* key = definition.internal_object();
    if (auto it = fingerprints_.find(key); it != fingerprints_.end()) return it->second;
    // A type that names itself, directly or further down: the inner mention
    // stands for the definition by its id.
    if (in_progress_.count(key) != 0 || nesting > MAX_TYPE_NESTING)
        return combine(hash_text("reference"), hash_text(definition.attribute("id").value()));
    // Set before descending, or a type that names itself would recurse until the nesting limit.
    in_progress_.insert(key);
    const std::uint64_t value = element_fingerprint(definition, true, nesting);
    in_progress_.erase(key);
    fingerprints_.emplace(key, value);
    return value;
}

std::uint64_t TypeContent::element_fingerprint(pugi::xml_node element, bool definition, int nesting) {
    const scl::NamespaceContext& ns = names();
    const QualifiedName name = element_name(ns, element);
    std::uint64_t h = combine(hash_text(name.ns), hash_text(name.local));
    // Attributes are a set: their order is no meaning.
    std::uint64_t attributes = 0;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const QualifiedName an = attribute_name(ns, element, a);
        // Only the definition's own id is left out; an id on a child element still counts.
        if (an.local.empty() || (definition && an.ns.empty() && an.local == "id")) continue;
        std::uint64_t value = 0;
        pugi::xml_node target = an.ns.empty() && name.ns.empty() ? referenced(element, name.local, an.local)
                                                                  : pugi::xml_node{};
        // An id with no definition is hashed as plain text, so two different dangling references
        // still differ.
        value = target ? fingerprint(target, nesting + 1) : hash_text(a.value());
        // Addition is commutative, so name then type gives the same sum as type then name. Each
        // pair is mixed first to keep a value tied to its attribute.
        attributes += mix(combine(combine(hash_text(an.ns), hash_text(an.local)), value));
    }
    h = combine(h, attributes);
    std::string scratch;
    h = combine(h, hash_text(element_text(element, scratch)));
    // Chaining through combine makes child order count. nesting is passed on unchanged because it
    // counts type references, not element depth.
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) h = combine(h, element_fingerprint(c, false, nesting));
    return h;
}

void TypeContent::mark_used() {
    const scl::NamespaceContext& ns = names();
    scl::walk_tree(document_.root(), [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) return scl::Walk::over;
        const QualifiedName name = element_name(ns, n);
        if (!name.ns.empty()) return scl::Walk::into;
        // Being defined is not being used: a type that no logical node reaches stays unmarked.
        if (name.local == "DataTypeTemplates") return scl::Walk::over;
        if (name.local != "LN0" && name.local != "LN") return scl::Walk::into;
        if (pugi::xml_node type = referenced(n, name.local, "lnType")) mark(type, 0);
        return scl::Walk::over;
    });
}

void TypeContent::mark(pugi::xml_node definition, int nesting) {
    // Inserting before the descent ends cycles: if A names B and B names A, the second visit to A
    // returns here.
    if (nesting > MAX_TYPE_NESTING || !used_.insert(definition.internal_object()).second) return;
    const scl::NamespaceContext& ns = names();
    for (pugi::xml_node c = definition.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const QualifiedName name = element_name(ns, c);
        if (!name.ns.empty()) continue;
        if (pugi::xml_node type = referenced(c, name.local, "type")) mark(type, nesting + 1);
    }
}

}  // namespace kvx::compare::detail
