/*
 * Turns the type ids of an SCL document's templates into the XML nodes they name, and walks dotted
 * object and attribute names through those nodes. The index of types is built on first use, kept
 * under a mutex and dropped by templates_changed(), which has to follow an edit of the templates.
 * The path searches take the index as a parameter and give a null node as soon as one step fails.
 * Expanding a type into signal items is left to SignalExpander, which the collecting methods set
 * up for one call.
 */
#include "kvx/scl/type_resolver.hpp"

#include <algorithm>

#include "kvx/scl/iec61850_config.hpp"
#include "signal_expansion.hpp"

namespace kvx::scl {

std::string_view kind_name(SignalKind kind) {
    switch (kind) {
        case SignalKind::ied: return "ied";
        case SignalKind::ldevice: return "ldevice";
        case SignalKind::ln: return "ln";
        case SignalKind::do_: return "do";
        case SignalKind::sdo: return "sdo";
        case SignalKind::da: return "da";
        case SignalKind::bda: return "bda";
    }
    // Reached only by a value that is none of the cases above; its name is empty.
    return {};
}

// Refusing a type that is already on `path` ends the descent into a template that refers back to
// itself; the depth and item limits bound templates that nest or branch heavily without such a
// cycle.
bool TypeExpansion::can_enter(pugi::xml_node type) const {
    return type && path.size() < MAX_DEPTH && items < max_items &&
           std::find(path.begin(), path.end(), type) == path.end();
}

TypeIndex TypeResolver::build_type_index() const {
    TypeIndex index;
    pugi::xml_node dtt = config_.datatype_templates();
    for (pugi::xml_node c = dtt.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        std::string_view id = c.attribute("id").value();
        if (id.empty()) continue;
        TypeMap* map = nullptr;
        if (config_.is(c, "LNodeType")) map = &index.lntype;
        else if (config_.is(c, "DOType")) map = &index.dotype;
        else if (config_.is(c, "DAType")) map = &index.datype;
        else if (config_.is(c, "EnumType")) map = &index.enumtype;
        // When two types of the same kind share an id, the later one in the document wins. Ids of
        // different kinds cannot clash, since each kind has its own map.
        if (map) map->insert_or_assign(id, c);
    }
    return index;
}

// The lock covers building the index, not its use: the returned reference points into `index_` and
// must not be used after templates_changed() has reset it.
const TypeIndex& TypeResolver::type_index() const {
    std::lock_guard lock(index_mutex_);
    if (!index_) index_ = build_type_index();
    return *index_;
}

void TypeResolver::templates_changed() {
    std::lock_guard lock(index_mutex_);
    index_.reset();
}

std::string TypeResolver::ln_type_id(pugi::xml_node ln_element) { return ln_element.attribute("lnType").value(); }

LnIdentity TypeResolver::ln_identity(pugi::xml_node ln_element) {
    LnIdentity id{ln_element.attribute("lnClass").value(), ln_element.attribute("prefix").value(),
                  ln_element.attribute("inst").value(), {}};
    id.lnName = SclReferenceBuilder::make_ln_name(id.prefix, id.lnClass, id.lnInst);
    return id;
}

namespace {

pugi::xml_node lookup(const TypeMap& map, std::string_view id) {
    auto it = map.find(id);
    return it == map.end() ? pugi::xml_node{} : it->second;
}

pugi::xml_node named_child(const Iec61850Config& cfg, pugi::xml_node parent, std::string_view tag,
                           std::string_view name) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (cfg.is(c, tag) && name == c.attribute("name").value()) return c;
    return {};
}

/// Splits "a.b.c" into its parts.
std::vector<std::string_view> split_dots(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = path.find('.', start);
        // Adjacent or trailing dots give empty parts, and an empty path gives one empty part, so
        // the result has at least one element.
        parts.push_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

}  // namespace

// For "A.b" the DO "A" is sought in the logical node type, its type id leads to a DOType, and the
// SDO "b" is sought in there. The result is the DOType of the last part, not the DO or SDO element
// itself.
pugi::xml_node TypeResolver::find_do_type_by_path(pugi::xml_node ln_type, std::string_view do_name,
                                                  const TypeIndex& type_index) const {
    if (!ln_type || do_name.empty()) return {};
    pugi::xml_node current;
    bool first = true;
    for (std::string_view part : split_dots(do_name)) {
        pugi::xml_node el = first ? named_child(config_, ln_type, "DO", part) : named_child(config_, current, "SDO", part);
        first = false;
        if (!el) return {};
        current = lookup(type_index.dotype, el.attribute("type").value());
        if (!current) return {};
    }
    return current;
}

// Unlike find_do_type_by_path(), this gives the DA or BDA element of the last part, so that
// element's own type need not resolve. Only the parts before it must refer to a known DAType.
pugi::xml_node TypeResolver::find_da_by_path(pugi::xml_node do_type, std::string_view da_name,
                                             const TypeIndex& type_index) const {
    if (!do_type || da_name.empty()) return {};
    pugi::xml_node current;
    for (std::string_view part : split_dots(da_name)) {
        // A null `current` marks the first part only, because a failed step returns at once.
        if (!current) {
            current = named_child(config_, do_type, "DA", part);
        } else {
            pugi::xml_node da_type = lookup(type_index.datype, current.attribute("type").value());
            if (!da_type) return {};
            current = named_child(config_, da_type, "BDA", part);
        }
        if (!current) return {};
    }
    return current;
}

SignalItem TypeResolver::collect_da_children(pugi::xml_node da_element, const TypeIndex& type_index,
                                             std::string_view parent_da_name, SignalKind kind,
                                             std::string_view parent_fc, TypeExpansion* expansion) const {
    // Stands in when the caller passes no expansion, so the path and item count start afresh for
    // this call.
    TypeExpansion local;
    SignalExpander expander(config_, type_index, expansion ? *expansion : local);
    return expander.attribute(da_element, parent_da_name, kind, parent_fc, nullptr, {});
}

std::vector<SignalItem> TypeResolver::collect_do_children(pugi::xml_node do_type_element, const TypeIndex& type_index,
                                                          TypeExpansion* expansion) const {
    TypeExpansion local;
    SignalExpander expander(config_, type_index, expansion ? *expansion : local);
    return expander.do_type_children(do_type_element, nullptr, {});
}

}  // namespace kvx::scl
