#include "kvx/scl/scl_save_processor.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kvx/scl/field_checks.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/nameplate_service.hpp"
#include "kvx/scl/scl_writer.hpp"
#include "namespace_keeper.hpp"

namespace kvx::scl {

namespace {

/// True when an attribute in the XML Schema instance namespace is left; after
/// the namespace strip every such attribute is written "xsi:...".
bool has_xsi_attribute(pugi::xml_node root) {
    bool found = false;
    walk_tree(root, [&](pugi::xml_node n) {
        for (pugi::xml_attribute a = n.first_attribute(); a && !found; a = a.next_attribute())
            found = std::string_view(a.name()).starts_with("xsi:");
        return found ? Walk::stop : Walk::into;
    });
    return found;
}

/// True for the local name of a logical node, "LN" or "LN0".
bool is_logical_node_name(const char* local) {
    return local[0] == 'L' && local[1] == 'N' && (local[2] == '\0' || (local[2] == '0' && local[3] == '\0'));
}

}  // namespace

void SclSaveProcessor::save(
    const std::function<void(bool uses_xsi, const WriteBarrier* barrier, const WriteOmissions* omit)>& write) {
    // The exchange forms are copies of one IED: the unused types are found
    // by a walk over them instead of a survey of the namespace step.
    LogicalNodeSurvey survey;
    const bool device = form_ == SaveForm::device;
    bool uses_xsi = device ? strip_non_scl_namespaces(&survey) : qualify_names();
    const LogicalNodeSurvey* known = device ? &survey : nullptr;
    // Addresses first: their rewrite drops anything a damaged file nested in
    // them, and types used only there must not outlive it by one save.
    document_.access_points.normalize_communication_before_save(form_);
    const pugi::xml_node root = document_.root();
    SclOrdering::normalize_scl_top_level_order(document_.edits, root);
    const WriteOmissions omit = empty_datasets();
    const auto finish_templates = [this](const std::vector<pugi::xml_node>& unused) {
        remove_definitions(unused);
        SclOrdering::normalize_datatype_templates_order(document_);
    };
    const pugi::xml_node dtt = document_.datatype_templates();
    if (!writes_canonical_root(root) || !dtt || dtt.parent() != root) {
        finish_templates(unused_type_definitions(known));
        // The rewrite or the pruning may have taken the last xsi attribute
        // along (the canonical root declares "xsi" in any case).
        if (uses_xsi && !writes_canonical_root(root)) uses_xsi = has_xsi_attribute(root);
        write(uses_xsi, nullptr, &omit);
        return;
    }
    // The templates come last. Which of their types no logical node reaches
    // is worked out beside the writer while it writes the sections before
    // them: that only reads the document, as the writer does, and nothing
    // changes it until the writer reaches the templates and waits there to
    // prune and order them. (Where no thread can be started, the work is done
    // at that point instead.)
    auto unused = std::async(std::launch::async | std::launch::deferred,
                             [this, known] { return unused_type_definitions(known); });
    const WriteBarrier barrier{dtt, [&] { finish_templates(unused.get()); }};
    write(uses_xsi, &barrier, &omit);
}

std::string SclSaveProcessor::to_bytes() {
    std::string bytes;
    save([&](bool uses_xsi, const WriteBarrier* barrier, const WriteOmissions* omit) {
        bytes = write_scl_document(document_.root(), uses_xsi, document_.source_size(), barrier, omit);
    });
    return bytes;
}

void SclSaveProcessor::write_to(const ByteSink& sink) {
    save([&](bool uses_xsi, const WriteBarrier* barrier, const WriteOmissions* omit) {
        write_scl_document(document_.root(), uses_xsi, sink, barrier, omit);
    });
}

WriteOmissions SclSaveProcessor::empty_datasets() const {
    // A DataSet the user made has no members until they are chosen; the
    // schema wants at least one, and the control blocks that name it may not
    // name a dataset that is not there. Only the local IED's are left out:
    // other IEDs are written as they came. The device's own file keeps the
    // maker's MMSDIRECT dataset, which the device reads without members.
    WriteOmissions omit;
    const Iec61850Config& doc = document_;
    const pugi::xml_node ied = doc.get_local_ied();
    if (!ied) return omit;
    std::vector<std::string_view> empty, filled;
    doc.for_each(ied, "LDevice", [&](pugi::xml_node ld) {
        for (pugi::xml_node ln : doc.iter_ln_nodes(ld)) {
            empty.clear();
            filled.clear();
            for (pugi::xml_node c = ln.first_child(); c; c = c.next_sibling()) {
                if (!doc.is(c, "DataSet")) continue;
                const bool members = doc.child(c, "FCDA") || doc.child(c, "FCCB") ||
                                     (form_ == SaveForm::device &&
                                      upper_ascii(trim_copy(c.attribute("name").value())) == MMSDIRECT_DATASET);
                (members ? filled : empty).emplace_back(c.attribute("name").value());
                if (!members) omit.elements.insert(c.internal_object());
            }
            if (empty.empty()) continue;
            for (pugi::xml_node c = ln.first_child(); c; c = c.next_sibling()) {
                const pugi::xml_attribute datset = c.attribute("datSet");
                if (!datset || !(doc.is(c, "ReportControl") || doc.is(c, "GSEControl") ||
                                 doc.is(c, "SampledValueControl") || doc.is(c, "LogControl")))
                    continue;
                const std::string_view name = datset.value();
                const auto named = [&](const std::vector<std::string_view>& names) {
                    return std::find(names.begin(), names.end(), name) != names.end();
                };
                if (named(empty) && !named(filled)) omit.attributes.insert(datset.internal_object());
            }
        }
    });
    return omit;
}

bool SclSaveProcessor::qualify_names() {
    const pugi::xml_node root = document_.root();
    NamespaceKeeper keeper(document_.namespaces(), document_.edits,
                           NamespaceKeeper::written_root(root, document_._ns()));
    const bool uses_xsi = keeper.qualify(root);
    document_.rescan_namespaces();
    return uses_xsi;
}

namespace {

/// Attribute renames of one element, decided before its declarations go.
struct AttrChange {
    pugi::xml_attribute attr;
    std::string new_name;  // empty: remove
};

}  // namespace

bool SclSaveProcessor::strip_non_scl_namespaces(LogicalNodeSurvey* survey) {
    pugi::xml_node root = document_.root();
    const NamespaceContext& names = document_.namespaces();
    const std::string doc_ns = document_._ns();
    bool uses_xsi = false;
    std::vector<AttrChange> changes;
    const XmlEdits& edits = document_.edits;
    pugi::xml_node top;  // the child of the root being walked, or the root
    NamespaceKeeper keeper(names, edits, NamespaceKeeper::written_root(root, doc_ns));
    bool kept_declarations = false;

    // The content of a Private is written as it was: it is given what it
    // needs declared while the declarations above it are still in place.
    auto keep_content = [&](pugi::xml_node holder) {
        if (survey) {
            walk_tree(holder, [&](pugi::xml_node n) {
                if (n != holder && is_logical_node_name(local_part(n.name())) &&
                    names.resolve(n, name_prefix(n.name())) == doc_ns && n.type() == pugi::node_element)
                    survey->uses.push_back({top, n.attribute("lnType").value()});
                return Walk::into;
            });
        }
        kept_declarations = keeper.keep_content(holder) || kept_declarations;
    };

    auto process = [&](pugi::xml_node e) {
        if (keeper.is_private(e)) keep_content(e);
        changes.clear();
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            // Most names carry no prefix: one pass finds that out and only
            // "xmlns" among them needs a look.
            const char* raw = a.name();
            if (local_part(raw) == raw) {
                if (raw[0] == 'x' && std::strcmp(raw, "xmlns") == 0 && (e != root || doc_ns != a.value()))
                    changes.push_back({a, {}});
                continue;
            }
            std::string_view n = raw;
            if (is_namespace_declaration(n)) {
                // The root's own default declaration is the one the save puts back.
                if (e != root || n != "xmlns" || doc_ns != a.value()) changes.push_back({a, {}});
                continue;
            }
            auto colon = n.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view prefix = n.substr(0, colon);
            std::string_view uri = names.resolve(e, prefix);
            std::string local(n.substr(colon + 1));
            if (is_namespace_declaration(local)) {
                // "p:xmlns" stripped would turn into a declaration: dropped.
                changes.push_back({a, {}});
                continue;
            }
            if (uri == XSI_NS) {
                uses_xsi = true;
                if (prefix == "xsi") continue;
                changes.push_back({a, "xsi:" + local});
            } else {
                changes.push_back({a, local});
            }
        }
        const char* name = e.name();
        const char* local = local_part(name);
        // Every element is in the document namespace once stripped.
        const bool logical_node = survey && is_logical_node_name(local);
        if (local != name) edits.set_name(e, std::string_view(local));
        for (auto& c : changes) {
            if (c.new_name.empty()) edits.remove_attribute(e, c.attr);
        }
        for (auto& c : changes) {
            if (c.new_name.empty()) continue;
            // A stripped name that an unqualified attribute already has would
            // be written twice; the element's own attribute wins.
            bool taken = false;
            for (pugi::xml_attribute a = e.first_attribute(); a && !taken; a = a.next_attribute())
                taken = a != c.attr && c.new_name == a.name();
            if (taken) edits.remove_attribute(e, c.attr);
            else edits.rename_attribute(e, c.attr, c.new_name);
        }
        // Read while the element's attributes are at hand.
        if (logical_node) survey->uses.push_back({top, e.attribute("lnType").value()});
    };

    // Post-order, so each element's prefixes are resolved while the
    // declarations of its ancestors are still in place; one child of the root
    // after the other, the root last. The content of a Private is not
    // entered.
    const auto deepest_first = [&](pugi::xml_node n) {
        for (pugi::xml_node c = n.first_child(); c && !keeper.is_private(n); c = c.first_child()) n = c;
        return n;
    };
    for (top = root.first_child(); top; top = top.next_sibling()) {
        for (pugi::xml_node cur = deepest_first(top);;) {
            if (cur.type() == pugi::node_element) process(cur);
            if (cur == top) break;
            if (pugi::xml_node next = cur.next_sibling()) cur = deepest_first(next);
            else cur = cur.parent();
        }
    }
    top = root;
    process(root);
    if (!doc_ns.empty()) edits.prepend_attribute(root, "xmlns", doc_ns);
    // Every declaration below the root is gone now, but those of Private
    // content.
    document_.rescan_namespaces(kept_declarations);
    return uses_xsi;
}

void SclSaveProcessor::cleanup_unused_datatype_templates(const LogicalNodeSurvey* survey) {
    remove_definitions(unused_type_definitions(survey));
}

std::vector<pugi::xml_node> SclSaveProcessor::unused_type_definitions(const LogicalNodeSurvey* survey) const {
    const Iec61850Config& doc = document_;
    pugi::xml_node dtt = doc.datatype_templates();
    if (!dtt) return {};

    enum Kind { LNODE, DOTYPE, DATYPE, ENUMTYPE, KINDS };
    const TypeIndex& types = doc.types.type_index();
    const TypeMap* index[KINDS] = {&types.lntype, &types.dotype, &types.datype, &types.enumtype};
    // A type is marked by its element: the index answers each id once, and
    // telling a marked element again costs no second hash of its id.
    std::unordered_set<const void*> marked[KINDS];
    for (int k = 0; k < KINDS; ++k) marked[k].reserve(index[k]->size());
    auto kind_of = [&](pugi::xml_node c) -> int {
        if (doc.is(c, "LNodeType")) return LNODE;
        if (doc.is(c, "DOType")) return DOTYPE;
        if (doc.is(c, "DAType")) return DATYPE;
        if (doc.is(c, "EnumType")) return ENUMTYPE;
        return -1;
    };

    std::vector<std::pair<int, pugi::xml_node>> work;
    auto mark = [&](int kind, std::string_view id) {
        if (id.empty()) return;
        auto it = index[kind]->find(id);
        if (it == index[kind]->end() || !marked[kind].insert(it->second.internal_object()).second) return;
        work.emplace_back(kind, it->second);
    };
    auto mark_by_btype = [&](pugi::xml_node attr) {
        std::string_view b = attr.attribute("bType").value();
        if (b == "Struct") mark(DATYPE, attr.attribute("type").value());
        else if (b == "Enum") mark(ENUMTYPE, attr.attribute("type").value());
    };

    // Every LN0 and LN uses its type, except one a damaged file holds inside
    // the templates: it goes when the type holding it goes, and must not keep
    // its own type alive for one more save.
    const auto mark_logical_nodes = [&](pugi::xml_node from) {
        walk_tree(from, [&](pugi::xml_node n) {
            // Text and comments hold nothing; the name is read once and only
            // an "LN" or "LN0" name is checked for its namespace.
            if (n == dtt || n.type() != pugi::node_element) return Walk::over;
            if (is_logical_node_name(local_part(n.name())) && (doc.is(n, "LN0") || doc.is(n, "LN")))
                mark(LNODE, n.attribute("lnType").value());
            return Walk::into;
        });
    };
    const pugi::xml_node root = doc.root();
    if (survey && dtt.parent() == root) {
        // The Communication sections may have lost what a damaged Address
        // held since the survey: they are walked again.
        pugi::xml_node last_top;
        bool skip = false;
        for (const auto& use : survey->uses) {
            if (use.top != last_top) {
                last_top = use.top;
                skip = use.top == dtt || (use.top != root && doc.is(use.top, "Communication"));
            }
            if (!skip) mark(LNODE, use.ln_type);
        }
        for (pugi::xml_node comm : doc.children(root, "Communication")) mark_logical_nodes(comm);
    } else {
        mark_logical_nodes(root);
    }
    while (!work.empty()) {
        auto [kind, type] = work.back();
        work.pop_back();
        for (pugi::xml_node c = type.first_child(); c; c = c.next_sibling()) {
            if (kind == LNODE) {
                if (doc.is(c, "DO")) mark(DOTYPE, c.attribute("type").value());
            } else if (kind == DOTYPE) {
                if (doc.is(c, "SDO")) mark(DOTYPE, c.attribute("type").value());
                else if (doc.is(c, "DA")) mark_by_btype(c);
            } else if (kind == DATYPE) {
                if (doc.is(c, "BDA")) mark_by_btype(c);
            }
        }
    }

    // A definition stays when its id was reached: it is the indexed element
    // of that id, or a duplicate of it.
    auto reached = [&](int kind, pugi::xml_node c) {
        if (marked[kind].contains(c.internal_object())) return true;
        auto it = index[kind]->find(std::string_view(c.attribute("id").value()));
        return it != index[kind]->end() && marked[kind].contains(it->second.internal_object());
    };
    std::vector<pugi::xml_node> unused;
    for (pugi::xml_node c = dtt.first_child(); c; c = c.next_sibling()) {
        int k = kind_of(c);
        if (k >= 0 && !reached(k, c)) unused.push_back(c);
    }
    return unused;
}

void SclSaveProcessor::remove_definitions(const std::vector<pugi::xml_node>& definitions) {
    for (pugi::xml_node c : definitions) document_.edits.detach(c);
    if (!definitions.empty()) document_.types.templates_changed();
}

}  // namespace kvx::scl
