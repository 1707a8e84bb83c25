/*
 * Pairs local signals with attributes that other IEDs publish, by reading and editing the ExtRef
 * elements under Inputs. The reading side builds a tree of a publisher's GOOSE controls, dataset
 * members and attributes, and lists the ExtRefs of the local IED. The editing side creates and
 * deletes ExtRefs or removes a whole IED, with each change wrapped in a history step that ends in
 * a commit. The two sides meet in address strings: a signal counts as paired when its address
 * equals the one in an ExtRef, so the builders of these strings must stay in agreement.
 */
#include "kvx/scl/external_references_manager.hpp"

#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/reference_builder.hpp"
#include "kvx/scl/scl_ordering.hpp"
#include "kvx/scl/scl_xml.hpp"

namespace kvx::scl {

namespace {

bool is_attribute_kind(ExternalNodeKind kind) { return kind == ExternalNodeKind::da || kind == ExternalNodeKind::bda; }

// A dot means the name reaches into a structure: "stVal" is a da, "mag.f" a bda.
ExternalNodeKind attribute_kind(std::string_view da_name) {
    return da_name.find('.') == std::string_view::npos ? ExternalNodeKind::da : ExternalNodeKind::bda;
}

ExternalNode make_node(ExternalNodeKind kind, std::string name, pugi::xml_node element) {
    ExternalNode n;
    n.kind = kind;
    n.name = std::move(name);
    n.element = element;
    return n;
}

/// True when the element holds no child element (text does not count).
bool has_no_element_child(pugi::xml_node e) {
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return false;
    return true;
}

// "mag.f" gives "f"; a name without a dot comes back whole.
std::string last_segment(const std::string& dotted) {
    const auto dot = dotted.rfind('.');
    return dot == std::string::npos ? dotted : dotted.substr(dot + 1);
}

// The fc is added only for a member that names a whole DO, so two members of one DO with "ST" and
// "MX" get different paths, ending in "$ST" and "$MX". An attribute's path has no suffix and
// equals its external address.
std::string tree_path(const ExternalNode& n) {
    std::string path = ExternalReferencesManager::external_address(n.iedName, n.ldInst, n.prefix, n.lnClass, n.lnInst,
                                                                   n.doName, n.daName);
    if (n.daName.empty() && !n.fc.empty()) path += "$" + n.fc;
    return path;
}

/// Attribute nodes below a DO-level member, from the signal items of its DO type.
ExternalNode attribute_node(const SignalItem& item, const ExternalNode& member, const std::string& parent_da) {
    // Two sources are merged: the address parts and the fc come from the dataset member, the name,
    // element and types from the signal item. Children are built by recursion, with the full
    // daName of this node as their parent.
    ExternalNode n;
    n.kind = item.kind == SignalKind::bda ? ExternalNodeKind::bda : ExternalNodeKind::da;
    n.name = item.name;
    n.element = item.element;
    n.iedName = member.iedName;
    n.ldInst = member.ldInst;
    n.prefix = member.prefix;
    n.lnClass = member.lnClass;
    n.lnInst = member.lnInst;
    n.doName = member.doName;
    n.fc = member.fc;
    // Below parent "mag" the item "f" becomes "mag.f"; at the top level the parent is empty and
    // the name stands alone. This has to be set before tree_path reads it.
    n.daName = parent_da.empty() ? item.name : parent_da + "." + item.name;
    n.bType = item.bType;
    n.type = item.type;
    n.path = tree_path(n);
    for (const SignalItem& child : item.children) n.children.push_back(attribute_node(child, member, n.daName));
    return n;
}

}  // namespace

std::string_view kind_name(ExternalNodeKind kind) {
    // There is no default case, so a compiler can warn when a new kind is not handled. The return
    // after the switch serves values outside the enumeration.
    switch (kind) {
        case ExternalNodeKind::ied: return "ied";
        case ExternalNodeKind::ldevice: return "ldevice";
        case ExternalNodeKind::gse_control: return "gse_control";
        case ExternalNodeKind::external_fcda: return "external_fcda";
        case ExternalNodeKind::da: return "da";
        case ExternalNodeKind::bda: return "bda";
    }
    return {};
}

// The one format for publisher addresses: tree paths, records read from ExtRefs and the lookups
// below all go through it, so a change here alters what counts as a match.
std::string ExternalReferencesManager::external_address(std::string_view ied_name, std::string_view ld_inst,
                                                        std::string_view prefix, std::string_view ln_class,
                                                        std::string_view ln_inst, std::string_view do_name,
                                                        std::string_view da_name) {
    return SclReferenceBuilder::make_extref_path(ied_name, ld_inst, SclReferenceBuilder::make_ln_name(prefix, ln_class, ln_inst),
                                                 do_name, da_name);
}

// The item already carries a composed LN name, so nothing is joined here. create_ext_ref writes
// this string to intAddr, and the lookups later compare against it.
std::string ExternalReferencesManager::internal_address(const SignalItem& item) const {
    return SclReferenceBuilder::make_extref_path(config_.get_ied_name(), item.ldInst, item.lnName, item.doName,
                                                 item.daName);
}

std::vector<ExternalIedEntry> ExternalReferencesManager::get_external_ieds() const {
    std::vector<ExternalIedEntry> out;
    const pugi::xml_node local = config_.get_local_ied();
    config_.for_each(config_.root(), "IED", [&](pugi::xml_node ied) {
        const std::string name = ied.attribute("name").value();
        // The local IED is left out by node, not by name, so another IED that happens to share its
        // name is still listed.
        if (ied != local && !name.empty()) out.push_back({name, ied});
    });
    return out;
}

pugi::xml_node ExternalReferencesManager::find_dataset_in_ln(pugi::xml_node ln, const std::string& name) const {
    if (!ln || name.empty()) return {};
    for (pugi::xml_node ds : config_.children(ln, "DataSet"))
        if (name == ds.attribute("name").value()) return ds;
    return {};
}

// Returns one root node, or nothing when the name is empty or unknown. Controls are shown even if
// their dataset is missing; they then have no members. `max_attribute_nodes` limits the type
// expansion for the whole call.
std::vector<ExternalNode> ExternalReferencesManager::get_external_goose_tree(const std::string& ied_name,
                                                                           std::size_t max_attribute_nodes) const {
    if (ied_name.empty()) return {};
    pugi::xml_node ied;
    config_.for_each(config_.root(), "IED", [&](pugi::xml_node n) {
        // The walk goes on after a hit, so the test on `ied` is what keeps the first match.
        if (!ied && ied_name == n.attribute("name").value()) ied = n;
    });
    if (!ied) return {};
    const TypeIndex& index = config_.types.type_index();
    // One budget for the whole tree: a publisher with thousands of members
    // over deep templates must not multiply the per-expansion limit.
    TypeExpansion expansion;
    expansion.max_items = max_attribute_nodes;
    ExternalNode ied_node = make_node(ExternalNodeKind::ied, ied_name, ied);
    config_.for_each(ied, "LDevice", [&](pugi::xml_node ld) {
        const std::string ld_inst = ld.attribute("inst").value();
        ExternalNode ld_node = make_node(ExternalNodeKind::ldevice, ld_inst, ld);
        const pugi::xml_node ln0 = config_.child(ld, "LN0");
        for (pugi::xml_node gc : config_.children(ln0, "GSEControl")) {
            ExternalNode gc_node = make_node(ExternalNodeKind::gse_control, gc.attribute("name").value(), gc);
            gc_node.datSet = gc.attribute("datSet").value();
            for (pugi::xml_node fcda : config_.children(find_dataset_in_ln(ln0, gc_node.datSet), "FCDA")) {
                ExternalNode m;
                m.element = fcda;
                m.iedName = ied_name;
                // Reads all attributes in one pass so that those without a field of their own are
                // kept in other_attributes, except for namespace declarations.
                for (pugi::xml_attribute a : fcda.attributes()) {
                    const std::string_view an = a.name();
                    if (an == "ldInst") m.ldInst = a.value();
                    else if (an == "prefix") m.prefix = a.value();
                    else if (an == "lnClass") m.lnClass = a.value();
                    else if (an == "lnInst") m.lnInst = a.value();
                    else if (an == "doName") m.doName = a.value();
                    else if (an == "daName") m.daName = a.value();
                    else if (an == "fc") m.fc = a.value();
                    else if (!is_namespace_declaration(an)) m.other_attributes.emplace_back(a.name(), a.value());
                }
                // Has to come before the path is built, because the LDevice is part of it.
                if (m.ldInst.empty()) m.ldInst = ld_inst;
                m.path = tree_path(m);
                const pugi::xml_node ln = config_.find_ln_in_ldevice(ld, m.prefix, m.lnClass, m.lnInst);
                const auto ln_type = ln ? index.lntype.find(TypeResolver::ln_type_id(ln)) : index.lntype.end();
                const pugi::xml_node do_type = ln_type != index.lntype.end()
                                                   ? config_.types.find_do_type_by_path(ln_type->second, m.doName, index)
                                                   : pugi::xml_node{};
                if (!m.daName.empty()) {
                    // A member that names an attribute is a leaf: it gets no children, and its
                    // bType and type are filled only if the attribute is found in the DO type.
                    m.kind = attribute_kind(m.daName);
                    m.name = last_segment(m.daName);
                    if (pugi::xml_node da = config_.types.find_da_by_path(do_type, m.daName, index)) {
                        m.bType = da.attribute("bType").value();
                        m.type = da.attribute("type").value();
                    }
                } else {
                    m.kind = ExternalNodeKind::external_fcda;
                    // Only a plain DO name matches a DO of the LN type.
                    pugi::xml_node do_elem;
                    if (ln_type != index.lntype.end())
                        for (pugi::xml_node d : config_.children(ln_type->second, "DO"))
                            if (m.doName == d.attribute("name").value()) {
                                do_elem = d;
                                break;
                            }
                    const auto dt = do_elem ? index.dotype.find(std::string(do_elem.attribute("type").value()))
                                            : index.dotype.end();
                    // For a member with fc "ST" the items stVal, q and t with that fc stay, while
                    // ctlModel with "CF" is dropped. The test covers the top level only;
                    // attribute_node takes over everything below a kept item.
                    if (dt != index.dotype.end())
                        for (const SignalItem& item : config_.types.collect_do_children(dt->second, index, &expansion))
                            if (item.fc == m.fc)  // SDOs carry no FC: they pass only for an empty one
                                m.children.push_back(attribute_node(item, m, {}));
                }
                gc_node.children.push_back(std::move(m));
            }
            ld_node.children.push_back(std::move(gc_node));
        }
        ied_node.children.push_back(std::move(ld_node));
    });
    return {std::move(ied_node)};
}

std::vector<SignalItem> ExternalReferencesManager::get_local_extref_signal_tree() const {
    return config_.signal_tree.get_signal_tree();
}

// The external address is rebuilt from the attributes, but the internal one is intAddr exactly as
// written. An ExtRef whose intAddr uses another format is therefore listed but does not match a
// local signal.
ExtRefRecord ExternalReferencesManager::read_ext_ref(pugi::xml_node e, const std::string& local_ied_name) const {
    ExtRefRecord r;
    r.element = e;
    r.iedName = e.attribute("iedName").value();
    r.ldInst = e.attribute("ldInst").value();
    r.prefix = e.attribute("prefix").value();
    r.lnClass = e.attribute("lnClass").value();
    r.lnInst = e.attribute("lnInst").value();
    r.doName = e.attribute("doName").value();
    r.daName = e.attribute("daName").value();
    r.intAddr = e.attribute("intAddr").value();
    r.localIedName = local_ied_name;
    r.externalAddress = external_address(r.iedName, r.ldInst, r.prefix, r.lnClass, r.lnInst, r.doName, r.daName);
    r.internalAddress = r.intAddr;
    return r;
}

// Covers the local IED only; references held by other IEDs are not listed. Without a local IED the
// list is empty.
std::vector<ExtRefRecord> ExternalReferencesManager::get_existing_ext_refs() const {
    std::vector<ExtRefRecord> out;
    const pugi::xml_node ied = config_.get_local_ied();
    if (!ied) return out;
    const std::string local_name_text = ied.attribute("name").value();
    config_.for_each(ied, "Inputs", [&](pugi::xml_node inputs) {
        for (pugi::xml_node e : config_.children(inputs, "ExtRef")) out.push_back(read_ext_ref(e, local_name_text));
    });
    return out;
}

// Pairs attributes only: both sides must be a da or bda, so a whole DO member is refused. It does
// not look for an existing pair; ext_ref_exists and ext_ref_signal_used let the caller ask
// beforehand.
std::optional<ExtRefRecord> ExternalReferencesManager::create_ext_ref(const SignalItem* local, const ExternalNode* ext) {
    if (!local || !ext) return std::nullopt;
    if (!(local->kind == SignalKind::da || local->kind == SignalKind::bda)) return std::nullopt;
    if (!is_attribute_kind(ext->kind) || ext->iedName.empty() || ext->path.empty()) return std::nullopt;
    // The ExtRef goes into the LN0 of the signal's LDevice, whichever LN the signal itself is in;
    // intAddr tells which signal is meant. This is the last check before the step opens, so a
    // refused call leaves the history alone.
    const pugi::xml_node ln0 = config_.navigator.find_local_ln0_for_item(local->ldInst);
    if (!ln0) return std::nullopt;
    auto step = config_.history.step("pair signals");
    pugi::xml_node inputs = config_.child(ln0, "Inputs");
    if (!inputs) {
        inputs = config_.append_child(ln0, "Inputs");
        // A new Inputs is appended at the end, but SCL fixes the order of an LN's children, so
        // they are sorted again. Adding an ExtRef to an existing Inputs does not disturb that
        // order.
        SclOrdering::sort_ln_children(config_.edits, ln0);
    }
    pugi::xml_node e = config_.append_child(inputs, "ExtRef");
    const std::string int_addr = internal_address(*local);
    const std::pair<const char*, const std::string*> attrs[] = {
        {"daName", &ext->daName},   {"doName", &ext->doName},   {"iedName", &ext->iedName}, {"intAddr", &int_addr},
        {"ldInst", &ext->ldInst},   {"lnClass", &ext->lnClass}, {"lnInst", &ext->lnInst},   {"prefix", &ext->prefix}};
    // Empty parts, often the prefix, are not written. Reading a missing attribute gives an empty
    // string too, so the address comes out the same.
    for (const auto& [key, value] : attrs)
        if (!value->empty()) e.append_attribute(key) = value->c_str();
    step.commit();
    return read_ext_ref(e, {});
}

void ExternalReferencesManager::drop_if_empty_inputs(pugi::xml_node inputs) {
    // The name is tested because delete_ext_ref passes whatever parent the element had. It opens
    // no step of its own and relies on the caller's.
    if (local_name(inputs) != "Inputs" || !has_no_element_child(inputs)) return;
    // Taken before the detach, since the LN can no longer be reached from the node afterwards.
    pugi::xml_node ln = inputs.parent();
    config_.edits.detach(inputs);
    SclOrdering::sort_ln_children(config_.edits, ln);
}

void ExternalReferencesManager::delete_ext_ref(const ExtRefRecord& record) {
    // The parent is remembered first because it must be checked for emptiness once the ExtRef is
    // gone. A record with a null element does nothing and opens no step.
    pugi::xml_node parent = record.element.parent();
    if (!record.element || !parent) return;
    auto step = config_.history.step("unpair signals");
    config_.edits.detach(record.element);
    drop_if_empty_inputs(parent);
    step.commit();
}

// True only when one and the same ExtRef joins both addresses; two that each hold one side do not
// count. The list is read anew on each call, so the cost grows with the number of ExtRefs.
bool ExternalReferencesManager::ext_ref_exists(const SignalItem* local, const ExternalNode* ext) const {
    if (!local || !ext) return false;
    const std::string internal = internal_address(*local);
    const std::string external =
        external_address(ext->iedName, ext->ldInst, ext->prefix, ext->lnClass, ext->lnInst, ext->doName, ext->daName);
    for (const ExtRefRecord& r : get_existing_ext_refs())
        if (r.internalAddress == internal && r.externalAddress == external) return true;
    return false;
}

// Asks whether either side is taken, and a null side is not tested. The first matching ExtRef
// decides: if an early one uses the external signal and a later one the local signal, the answer
// is external. Within one ExtRef the internal side is tested first.
SignalUse ExternalReferencesManager::ext_ref_signal_used(const SignalItem* local, const ExternalNode* ext) const {
    if (!local && !ext) return SignalUse::free;
    const std::optional<std::string> internal =
        local ? std::optional<std::string>(internal_address(*local)) : std::nullopt;
    const std::optional<std::string> external =
        ext ? std::optional<std::string>(external_address(ext->iedName, ext->ldInst, ext->prefix, ext->lnClass,
                                                          ext->lnInst, ext->doName, ext->daName))
            : std::nullopt;
    for (const ExtRefRecord& r : get_existing_ext_refs()) {
        if (internal && r.internalAddress == *internal) return SignalUse::internal;
        if (external && r.externalAddress == *external) return SignalUse::external;
    }
    return SignalUse::free;
}

void ExternalReferencesManager::delete_external_ied(const std::string& ied_name) {
    if (ied_name.empty()) return;
    auto step = config_.history.step("remove IED");
    pugi::xml_node target;
    config_.for_each(config_.root(), "IED", [&](pugi::xml_node n) {
        if (!target && ied_name == n.attribute("name").value()) target = n;
    });
    // A missing IED is no reason to stop: access points and references that still carry its name
    // are cleared all the same.
    if (target) config_.edits.detach(target);
    // Collected first and detached afterwards, so the tree does not change while for_each is
    // walking it.
    std::vector<pugi::xml_node> doomed;
    config_.for_each(config_.root(), "SubNetwork", [&](pugi::xml_node sn) {
        for (pugi::xml_node cap : config_.children(sn, "ConnectedAP"))
            if (ied_name == cap.attribute("iedName").value()) doomed.push_back(cap);
    });
    for (pugi::xml_node n : doomed) config_.edits.detach(n);
    // Unlike get_existing_ext_refs this takes in the Inputs of every IED, as any of them may refer
    // to the one removed.
    const std::vector<pugi::xml_node> all_inputs = config_.find_all(config_.root(), "Inputs");
    for (pugi::xml_node inputs : all_inputs) {
        for (pugi::xml_node e : config_.children(inputs, "ExtRef"))
            if (ied_name == e.attribute("iedName").value()) config_.edits.detach(e);
        // Also removes an Inputs that was empty before and never referred to this IED.
        if (has_no_element_child(inputs)) {
            pugi::xml_node ln = inputs.parent();
            config_.edits.detach(inputs);
            SclOrdering::sort_ln_children(config_.edits, ln);
        }
    }
    step.commit();
}

}  // namespace kvx::scl
