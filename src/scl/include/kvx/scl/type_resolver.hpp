#pragma once
// Index of the DataTypeTemplates (LNodeType, DOType, DAType, EnumType by id)
// and resolution of DO/DA names along the type chain.
#include <pugixml.hpp>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kvx/scl/signal_item.hpp"

namespace kvx::scl {

class Iec61850Config;

/// Type id -> element. The keys view the `id` attributes in the tree, so an
/// index lives only as long as the templates it was built from stay as they
/// are (see TypeResolver::type_index).
using TypeMap = std::unordered_map<std::string_view, pugi::xml_node>;

/// Type id -> element, per kind, from the direct children of the first
/// DataTypeTemplates; a later duplicate id wins.
struct TypeIndex {
    TypeMap lntype, dotype, datype, enumtype;
};

/// prefix, lnClass, inst of a logical node and the LN name made of them.
struct LnIdentity {
    std::string lnClass, prefix, lnInst, lnName;
};

/// Guards one expansion of types into signal items. Templates may refer to
/// themselves (a DAType holding a BDA of its own type, a DOType whose SDOs
/// lead back to it): a type already being expanded on the current path is not
/// expanded again, nesting stops at MAX_DEPTH levels, and the whole expansion
/// stops growing after `max_items` items, so hostile templates can neither hang
/// the program nor exhaust its stack or memory.
struct TypeExpansion {
    static constexpr std::size_t MAX_DEPTH = 64;
    static constexpr std::size_t DEFAULT_MAX_ITEMS = 500'000;
    std::vector<pugi::xml_node> path;  // types being expanded, outermost first
    std::size_t items = 0;
    std::size_t max_items = DEFAULT_MAX_ITEMS;

    bool can_enter(pugi::xml_node type) const;
};

class TypeResolver {
public:
    explicit TypeResolver(const Iec61850Config& config) : config_(config) {}

    /// A fresh index of the current templates.
    TypeIndex build_type_index() const;
    /// The document's index, built on first use and kept: in a substation
    /// file every IED brings its own templates, and looking up the types of
    /// one IED must not cost a walk over all of them. Whatever adds, removes
    /// or re-identifies a template calls `templates_changed()` afterwards.
    const TypeIndex& type_index() const;
    void templates_changed();
    static std::string ln_type_id(pugi::xml_node ln_element);
    static LnIdentity ln_identity(pugi::xml_node ln_element);

    /// DOType reached by a dotted DO path (DO, then SDOs) from an LNodeType.
    pugi::xml_node find_do_type_by_path(pugi::xml_node ln_type, std::string_view do_name,
                                        const TypeIndex& type_index) const;
    /// DA or BDA element reached by a dotted DA path from a DOType.
    pugi::xml_node find_da_by_path(pugi::xml_node do_type, std::string_view da_name,
                                   const TypeIndex& type_index) const;

    /// Signal item of one DA (kind da) or BDA (kind bda) with its BDAs below
    /// when it is a resolvable Struct. Addressing keys other than daName and
    /// fc are left for the tree builder.
    SignalItem collect_da_children(pugi::xml_node da_element, const TypeIndex& type_index,
                                   std::string_view parent_da_name = {}, SignalKind kind = SignalKind::da,
                                   std::string_view parent_fc = {}, TypeExpansion* expansion = nullptr) const;
    /// DA and SDO items of a DOType in document order (empty for null).
    std::vector<SignalItem> collect_do_children(pugi::xml_node do_type_element, const TypeIndex& type_index,
                                                TypeExpansion* expansion = nullptr) const;

private:
    const Iec61850Config& config_;
    mutable std::mutex index_mutex_;
    mutable std::optional<TypeIndex> index_;
};

}  // namespace kvx::scl
