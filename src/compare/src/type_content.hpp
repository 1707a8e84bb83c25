#pragma once
// The content of the data type definitions of one document, as a fingerprint
// per definition: its kind, attributes (the id aside: a renamed type is the
// same type) and children in order, with each type it names replaced by that
// type's own fingerprint. Two definitions with equal fingerprints have the same
// structure; the compare only looks inside those whose fingerprints differ.
#include <pugixml.hpp>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kvx/scl/scl_xml.hpp"
#include "kvx/scl/type_resolver.hpp"
#include "scl_identity.hpp"

namespace kvx::scl {
class Iec61850Config;
}

namespace kvx::compare::detail {

/// How deep type references are followed (a DOType naming a DOType naming...).
/// Real templates nest a handful of levels; deeper ones are told apart by id.
inline constexpr int MAX_TYPE_NESTING = 64;

class TypeContent {
public:
    explicit TypeContent(const scl::Iec61850Config& document);

    /// The definition of that kind and id, or null.
    pugi::xml_node find(TypeKind kind, std::string_view id) const;
    /// The fingerprint of a definition (computed once, then kept).
    std::uint64_t fingerprint(pugi::xml_node definition, int nesting = 0);
    /// Marks the definitions the logical nodes of the document reach
    /// (directly or through other types); `used` tells them afterwards.
    void mark_used();
    bool used(pugi::xml_node definition) const { return used_.count(definition.internal_object()) != 0; }
    const scl::TypeIndex& index() const { return index_; }
    const scl::NamespaceContext& names() const;

    /// The type an attribute of `element` names (kind of the referencing
    /// element `kind`), or null when it names none or none is defined.
    pugi::xml_node referenced(pugi::xml_node element, std::string_view kind, std::string_view attribute) const;

private:
    std::uint64_t element_fingerprint(pugi::xml_node element, bool definition, int nesting);
    void mark(pugi::xml_node definition, int nesting);

    const scl::Iec61850Config& document_;
    const scl::TypeIndex& index_;
    std::unordered_map<const void*, std::uint64_t> fingerprints_;
    std::unordered_set<const void*> in_progress_;
    std::unordered_set<const void*> used_;
};

}  // namespace kvx::compare::detail
