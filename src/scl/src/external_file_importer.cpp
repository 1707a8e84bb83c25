/*
 * Turns one IED of a parsed SCL document into a runtime record of the GOOSE controls it publishes,
 * and lists the IEDs that have such controls. Both jobs go through for_each_usable_control, so the
 * count in the list and the controls in a record follow the same rules. An import finds the IED
 * and its ConnectedAPs, builds a control record per usable GSEControl and an entry per FCDA, and
 * resolves each entry against the type templates. The pass that copies attribute types reads the
 * finished entries, so it has to run last.
 */
#include "kvx/scl/external_file_importer.hpp"

#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/reference_builder.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace kvx::scl {

namespace {

/// First element (document order) named `tag` for which `pred` holds; stops there.
template <class Pred>
pugi::xml_node find_first_where(const Iec61850Config& doc, pugi::xml_node from, std::string_view tag, Pred pred) {
    // Looks through the whole subtree below `from`, not just its direct children, and gives a null
    // node when nothing matches.
    return from.find_node([&](pugi::xml_node n) { return doc.is(n, tag) && pred(n); });
}

/// Structures and enumerations copied along with one import; the whole import
/// copies at most this many, so hostile templates cannot make it grow without end.
constexpr std::size_t MAX_ATTRIBUTE_TYPES = 10'000;

/// The CDCs of the data objects along a dotted doName (DO, then SDOs); empty
/// when the path does not resolve.
std::vector<std::string> path_cdcs(const Iec61850Config& doc, const TypeIndex& index, pugi::xml_node ln_type,
                                   std::string_view do_name) {
    // For "A.phsA" the first pass looks for DO "A" in the LN type and the second for SDO "phsA" in
    // the DOType that "A" names, which gives two CDCs.
    std::vector<std::string> cdcs;
    pugi::xml_node type = ln_type;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const std::size_t dot = do_name.find('.', start);
        // Without a further dot the count is npos, so the part runs to the end of the name.
        const std::string_view part = do_name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        pugi::xml_node child;
        for (pugi::xml_node c : doc.children(type, first ? "DO" : "SDO"))
            if (part == c.attribute("name").value()) {
                child = c;
                break;
            }
        // A missing child and a type id that is not in the index both end here. The CDCs gathered
        // so far are dropped, so a caller never gets half a path.
        auto it = child ? index.dotype.find(child.attribute("type").value()) : index.dotype.end();
        if (it == index.dotype.end()) return {};
        type = it->second;
        cdcs.push_back(type.attribute("cdc").value());
        if (dot == std::string_view::npos) return cdcs;
        start = dot + 1;
    }
}

/// Copies into the record every DAType and EnumType that the members'
/// attributes name, with the types their BDAs name in turn.
void collect_attribute_types(const Iec61850Config& doc, const TypeIndex& index, RuntimeExternalIed& record) {
    // An id enters `seen` when it is queued, not when it is copied. That keeps out duplicates and
    // also ends the loop for types that refer back to themselves.
    std::set<std::string> seen;
    std::vector<std::string> todo;
    for (const RuntimeLogicalDevice& ld : record.children)
        for (const RuntimeGooseControl& gc : ld.gse_controls)
            for (const RuntimeDatasetEntry& e : gc.children)
                for (const RuntimeDaChild& c : e.do_children)
                    if (!c.type.empty() && seen.insert(c.type).second) todo.push_back(c.type);
    // Reaching the limit is not an error: the types still in the queue are left out and the import
    // goes on.
    while (!todo.empty() && record.attribute_types.size() < MAX_ATTRIBUTE_TYPES) {
        // The queue is worked from its back, so the order of attribute_types is not the order of
        // the document.
        const std::string id = std::move(todo.back());
        todo.pop_back();
        RuntimeAttributeType type;
        type.id = id;
        // An id found among both the structures and the enumerations is taken as a structure.
        if (auto da = index.datype.find(id); da != index.datype.end()) {
            for (pugi::xml_node b : doc.children(da->second, "BDA")) {
                type.members.push_back(
                    {b.attribute("name").value(), b.attribute("bType").value(), b.attribute("type").value(), 0});
                const std::string& nested = type.members.back().type;
                if (!nested.empty() && seen.insert(nested).second) todo.push_back(nested);
            }
        } else if (auto en = index.enumtype.find(id); en != index.enumtype.end()) {
            // Enumerations reuse the member list: the name holds the EnumVal text and the last
            // field its ord, which is 0 when the attribute is absent. Structure members carry 0
            // there.
            type.kind = RuntimeAttributeType::Kind::enumeration;
            for (pugi::xml_node v : doc.children(en->second, "EnumVal"))
                type.members.push_back({v.text().get(), "", "", v.attribute("ord").as_int()});
        } else {
            // An id that neither index knows, for instance one from incomplete templates, yields
            // no record, though the member that named it keeps the id.
            continue;
        }
        record.attribute_types.push_back(std::move(type));
    }
}

// Fallback for a member whose types give no attributes. An entry with a daName gets BOOLEAN for
// "stVal" and an empty bType for other names; without a daName its bType is left as it was.
void apply_defaults(RuntimeDatasetEntry& entry) {
    if (!entry.daName.empty()) entry.bType = entry.daName == "stVal" ? "BOOLEAN" : "";
    entry.do_children = default_runtime_da_children();
}

// Works in two stages: the FCDA's own attributes and the reference strings come first, so they are
// filled even when the type lookup fails, and then whatever the LN and DO types add.
RuntimeDatasetEntry build_entry(const Iec61850Config& doc, const TypeIndex& index, pugi::xml_node ied,
                                const std::string& ied_name, pugi::xml_node ld, const std::string& ld_inst,
                                pugi::xml_node fcda) {
    RuntimeDatasetEntry e;
    const std::string own_ld = fcda.attribute("ldInst").value();
    // An FCDA without ldInst belongs to the LDevice that holds the control.
    e.ldInst = own_ld.empty() ? ld_inst : own_ld;
    e.source_ld = e.ldInst;
    e.prefix = fcda.attribute("prefix").value();
    e.lnClass = fcda.attribute("lnClass").value();
    e.lnInst = fcda.attribute("lnInst").value();
    e.doName = fcda.attribute("doName").value();
    e.daName = fcda.attribute("daName").value();
    e.fc = fcda.attribute("fc").value();
    // With IED "IED1", ldInst "LD0", LN name "XCBR1", doName "Pos" and daName "stVal" this gives
    // "IED1LD0/XCBR1.Pos.stVal"; for fc "ST" `raw` then adds "[ST]". An entry without an fc has an
    // empty `raw`.
    e.mms_ref = ied_name + e.ldInst + "/" + SclReferenceBuilder::make_ln_name(e.prefix, e.lnClass, e.lnInst) + "." +
                e.doName + (e.daName.empty() ? "" : "." + e.daName);
    e.raw = e.fc.empty() ? std::string{} : e.mms_ref + "[" + e.fc + "]";

    // The member is resolved in the LDevice its own ldInst names (a dataset
    // may gather members of several LDevices of the IED).
    if (!own_ld.empty() && own_ld != ld_inst)
        if (pugi::xml_node named = find_first_where(doc, ied, "LDevice", [&](pugi::xml_node n) {
                return own_ld == n.attribute("inst").value();
            }))
            ld = named;
    const pugi::xml_node ln = doc.find_ln_in_ldevice(ld, e.prefix, e.lnClass, e.lnInst);
    const auto ln_type = ln ? index.lntype.find(TypeResolver::ln_type_id(ln)) : index.lntype.end();
    const pugi::xml_node do_type =
        ln_type != index.lntype.end() ? doc.types.find_do_type_by_path(ln_type->second, e.doName, index) : pugi::xml_node{};
    // A missing LN, an unknown LN type and a doName that does not resolve all arrive here. Such an
    // entry keeps its references and gets default children, while its CDC and type ids stay unset.
    if (!do_type) {
        apply_defaults(e);
        return e;
    }
    e.do_cdc = do_type.attribute("cdc").value();
    // ln_type can be dereferenced here because a DO type was found, which needs a valid LN type.
    if (e.doName.find('.') != std::string::npos) e.do_path_cdcs = path_cdcs(doc, index, ln_type->second, e.doName);
    e.do_type_id = do_type.attribute("id").value();
    e.ln_type_id = TypeResolver::ln_type_id(ln);
    if (!e.daName.empty())
        if (pugi::xml_node da = doc.types.find_da_by_path(do_type, e.daName, index)) {
            e.bType = da.attribute("bType").value();
            e.type = da.attribute("type").value();
        }
    // Lists only the DAs directly in the DO type. What lies inside a structured one is found later
    // through its `type`, by collect_attribute_types.
    for (pugi::xml_node da : doc.children(do_type, "DA")) {
        std::string name = da.attribute("name").value();
        if (name.empty()) continue;
        e.do_children.push_back({std::move(name), da.attribute("fc").value(), da.attribute("bType").value(),
                                 da.attribute("type").value()});
    }
    // A DO type with no named DA, such as one made only of SDOs, gets the same defaults as an
    // unresolved member but keeps its CDC and ids.
    if (e.do_children.empty()) apply_defaults(e);
    return e;
}

/// The dataset of a GOOSE control of `ln0` when the control is importable:
/// named, naming a dataset that the same LN0 holds.
pugi::xml_node usable_dataset(const Iec61850Config& doc, pugi::xml_node ln0, pugi::xml_node gc) {
    const std::string_view name = gc.attribute("name").value();
    const std::string_view dat_set = gc.attribute("datSet").value();
    if (name.empty() || dat_set.empty()) return {};
    // If two datasets share the name, the first one in the LN0 is used.
    for (pugi::xml_node ds : doc.children(ln0, "DataSet"))
        if (dat_set == ds.attribute("name").value()) return ds;
    return {};
}

/// Calls `fn(ldevice, ln0, gse_control, dataset)` for every importable GOOSE
/// control of the IED, in document order.
template <class Fn>
void for_each_usable_control(const Iec61850Config& doc, pugi::xml_node ied, Fn&& fn) {
    doc.for_each(ied, "LDevice", [&](pugi::xml_node ld) {
        // The inst becomes part of the control's references and is the key for finding its GSE, so
        // an LDevice without one is passed over.
        if (*ld.attribute("inst").value() == '\0') return;
        const pugi::xml_node ln0 = doc.child(ld, "LN0");
        for (pugi::xml_node gc : doc.children(ln0, "GSEControl"))
            if (pugi::xml_node dataset = usable_dataset(doc, ln0, gc)) fn(ld, ln0, gc, dataset);
    });
}

}  // namespace

// An empty name selects the document's local IED. Otherwise the first IED with exactly this name
// is returned, or a null node.
pugi::xml_node ExternalFileImporter::find_source_ied(const Iec61850Config& doc, std::string_view ied_name) {
    if (ied_name.empty()) return doc.get_local_ied();
    for (pugi::xml_node ied : doc.children(doc.root(), "IED"))
        if (ied_name == ied.attribute("name").value()) return ied;
    return {};
}

std::vector<PublishingIed> ExternalFileImporter::list_publishing_ieds(const Iec61850Config& doc) {
    std::vector<PublishingIed> out;
    for (pugi::xml_node ied : doc.children(doc.root(), "IED")) {
        PublishingIed info{ied.attribute("name").value(), ied.attribute("manufacturer").value(),
                                ied.attribute("type").value(), 0};
        if (info.name.empty()) continue;
        // The callback takes no interest in its arguments, only in how often it is called. An IED
        // whose controls all lack a usable dataset stays at 0 and is not listed.
        for_each_usable_control(doc, ied, [&](auto&&...) { ++info.goose_controls; });
        if (info.goose_controls > 0) out.push_back(std::move(info));
    }
    return out;
}

std::vector<PublishingIed> ExternalFileImporter::list_publishing_ieds_in_file(
    const std::filesystem::path& file_path) {
    // The parsed document is a temporary that lives until this return expression ends, so the
    // result must not hold anything that points into it.
    return list_publishing_ieds(*Iec61850Config::from_file(file_path));
}

std::optional<RuntimeExternalIed> ExternalFileImporter::build_runtime_external_ied_from_file(
    const std::filesystem::path& file_path, std::string_view ied_name) {
    return build_runtime_external_ied(*Iec61850Config::from_file(file_path), ied_name);
}

// Gives nullopt when the IED is not found, has no name or has no usable GOOSE control, so a
// returned record has at least one LDevice with one control.
std::optional<RuntimeExternalIed> ExternalFileImporter::build_runtime_external_ied(const Iec61850Config& doc,
                                                                                   std::string_view wanted) {
    const pugi::xml_node ied = find_source_ied(doc, wanted);
    const std::string ied_name = ied.attribute("name").value();
    if (!ied || ied_name.empty()) return std::nullopt;

    RuntimeExternalIed record;
    record.name = ied_name;
    // Every access point of the IED: a device with several publishes each
    // GOOSE from the one that holds its GSE; the first names the IED's address.
    std::vector<pugi::xml_node> caps;
    doc.for_each(doc.root(), "ConnectedAP", [&](pugi::xml_node n) {
        if (ied_name == n.attribute("iedName").value()) caps.push_back(n);
    });
    const pugi::xml_node cap = caps.empty() ? pugi::xml_node() : caps.front();
    std::string ap_name = cap.attribute("apName").value();
    // Covers both an IED without a ConnectedAP and one whose apName is empty, since a null node
    // reads as an empty string.
    record.apName = ap_name.empty() ? "MMS" : ap_name;
    if (cap) {
        const AddressMap address = SclValueHelper::address_map(doc.child(cap, "Address"));
        if (auto it = address.find("IP"); it != address.end()) record.ip = it->second;
    }

    // Built once and handed to each build_entry call, because every FCDA needs it.
    const TypeIndex index = doc.types.build_type_index();
    pugi::xml_node current_ld;
    for_each_usable_control(doc, ied, [&](pugi::xml_node ld, pugi::xml_node, pugi::xml_node gc, pugi::xml_node dataset) {
        const std::string inst = ld.attribute("inst").value();
        // Controls arrive grouped by LDevice, so a change of node opens a new record and
        // children.back() below is the right parent. LDevices without a usable control get no
        // record.
        if (ld != current_ld) {
            current_ld = ld;
            RuntimeLogicalDevice ld_record;
            ld_record.name = inst;
            ld_record.source_ld = ied_name + inst;
            record.children.push_back(std::move(ld_record));
        }
        const std::string name = gc.attribute("name").value();
        const std::string dat_set = gc.attribute("datSet").value();
        RuntimeGooseControl control;
        control.name = name;
        const pugi::xml_attribute app_id = gc.attribute("appID");
        // Only an absent appID falls back to the control name; one that is present but empty stays
        // empty. confRev below follows the same rule.
        control.goID = app_id ? std::string(app_id.value()) : name;
        control.datSet = dat_set;
        control.dataset_ref = ied_name + inst + "/LLN0$" + dat_set;
        const pugi::xml_attribute conf_rev = gc.attribute("confRev");
        control.confRev = conf_rev ? std::string(conf_rev.value()) : std::string("1");
        pugi::xml_node gse;
        // The first GSE that matches both the LDevice and the control name wins. If there is none,
        // `gse` stays null, so the default times apply and no destination address is added.
        for (std::size_t i = 0; i < caps.size() && !gse; ++i)
            for (pugi::xml_node g : doc.children(caps[i], "GSE"))
                if (inst == g.attribute("ldInst").value() && name == g.attribute("cbName").value()) {
                    gse = g;
                    break;
                }
        const std::string min_time = doc.values.get_child_text(gse, "MinTime");
        const std::string max_time = doc.values.get_child_text(gse, "MaxTime");
        control.MinTime = min_time.empty() ? "4" : min_time;
        control.MaxTime = max_time.empty() ? "3000" : max_time;
        if (pugi::xml_node address = doc.child(gse, "Address"))
            for (pugi::xml_node p = address.first_child(); p; p = p.next_sibling()) {
                if (p.type() != pugi::node_element || !local_name(p).ends_with("P")) continue;
                const std::string type = p.attribute("type").value();
                auto it = std::find_if(control.dstAddress.begin(), control.dstAddress.end(),
                                       [&](const auto& kv) { return kv.first == type; });
                // A repeated type overwrites the earlier value but keeps its place, so dstAddress
                // holds each type once, in order of first appearance.
                if (it != control.dstAddress.end()) it->second = p.text().get();
                else control.dstAddress.emplace_back(type, p.text().get());
            }
        for (pugi::xml_node fcda : doc.children(dataset, "FCDA"))
            control.children.push_back(build_entry(doc, index, ied, ied_name, ld, inst, fcda));
        record.children.back().gse_controls.push_back(std::move(control));
    });
    if (record.children.empty()) return std::nullopt;
    collect_attribute_types(doc, index, record);
    return record;
}

}  // namespace kvx::scl
