/*
 * Adds an IED described by a runtime record to the SCL document, together with its data type
 * templates and its communication entry. The record's dataset members are first sorted by the
 * logical device they live in, and that plan drives both the builder of the IED element and the
 * writer of the types. The two meet only through type ids, which each composes from the same
 * names, so a change to an id pattern has to be made on both sides. The IED is assembled in a
 * scratch document and copied in last, and the whole import forms one history step.
 */
#include "kvx/scl/runtime_importer.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/reference_builder.hpp"

namespace kvx::scl {

namespace {

using DaSignature = std::vector<RuntimeDaChild>;  // sorted, distinct

// What decides whether two data objects can share a DOType. The defaulted comparison goes through
// cdc, hint and da in that order, which lets the signature serve as a map key; equal attributes
// with different hints are therefore different keys.
struct DoSignature {
    std::string cdc;
    std::string hint;
    DaSignature da;
    auto operator<=>(const DoSignature&) const = default;
};

// A DOType of the document reduced to what a signature is compared with. Its attributes are sorted
// and distinct in the same way, so a plain == on the two lists works.
struct ExistingDoType {
    std::string id;
    std::string cdc;
    DaSignature da;
};

std::string ln_name_of(const RuntimeDatasetEntry& e) {
    return SclReferenceBuilder::make_ln_name(e.prefix, e.lnClass, e.lnInst);
}

// "LD0" and "CSWI1" give "RT_RT_LD0_CSWI1_Oper_DAT". The IED name is not part of the id, so
// imports with the same device and node names meet on one DAType.
std::string oper_type_id(const std::string& ld_inst, const std::string& ln_name) {
    return "RT_RT_" + ld_inst + "_" + ln_name + "_Oper_DAT";
}

/// Sub-data-object levels followed below a data object; deeper paths are cut.
constexpr std::size_t MAX_SDO_DEPTH = 16;

/// The members whose data live in one logical device of the imported IED: a
/// dataset may gather members of several LDevices (each FCDA names its own
/// ldInst), and every LDevice named so is imported with its logical nodes.
struct LdPlan {
    std::string name;
    const RuntimeLogicalDevice* record = nullptr;  // null for an LDevice only members name
    // Points into the imported record, which must outlive the plan and stay unchanged meanwhile.
    std::vector<const RuntimeDatasetEntry*> entries;
};

std::vector<LdPlan> plan_lds(const RuntimeExternalIed& rec) {
    std::vector<LdPlan> plans;
    // Finds or adds a plan while keeping the order of first appearance. The returned reference is
    // good only until the next call, because adding a plan may move the vector's elements.
    auto plan_of = [&](const std::string& name) -> LdPlan& {
        auto it = std::find_if(plans.begin(), plans.end(), [&](const LdPlan& p) { return p.name == name; });
        if (it != plans.end()) return *it;
        plans.push_back({name, nullptr, {}});
        return plans.back();
    };
    // The record's own devices come first, in record order and even without members. Of two with
    // the same name the first supplies the record. Devices that only members name are added behind
    // them by the next loop.
    for (const RuntimeLogicalDevice& ld : rec.children)
        if (!ld.name.empty() && !plan_of(ld.name).record) plan_of(ld.name).record = &ld;
    for (const RuntimeLogicalDevice& ld : rec.children)
        for (const RuntimeGooseControl& gc : ld.gse_controls)
            for (const RuntimeDatasetEntry& e : gc.children) {
                // A member without ldInst belongs to the device that publishes it. Published by
                // "LD0", a member with ldInst "CTRL" goes to the plan of "CTRL", which is created
                // with a null record if the record has no such device.
                const std::string& home = e.ldInst.empty() ? ld.name : e.ldInst;
                if (!home.empty()) plan_of(home).entries.push_back(&e);
            }
    return plans;
}

/// The dotted doName split into its data object and sub-data-objects.
std::vector<std::string> do_path(const std::string& do_name) {
    // "A.phsA.cVal" gives "A", "phsA", "cVal". An empty name gives one empty part, so the result
    // has a first element in any case and callers may use front() unchecked.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = do_name.find('.', start);
        // Without a further dot the length is huge, and substr cuts it to the end of the string.
        parts.push_back(do_name.substr(start, dot - start));
        // Stops after the data object and 16 levels below it, 17 parts in all. The text behind the
        // last part is dropped.
        if (dot == std::string::npos || parts.size() > MAX_SDO_DEPTH) break;
        start = dot + 1;
    }
    return parts;
}

using TypeIdMap = std::map<std::string, std::string>;

/// (fc, bType, type) of one data attribute of an imported member; a type the
/// record brings along is named by the id it got in this document.
RuntimeDaChild attribute_metadata(RuntimeDaChild child, const std::string& ld_inst, const std::string& ln_name,
                                  const TypeIdMap& type_ids) {
    // Renaming comes first so that the id used in this document reaches each of the ways out
    // below.
    if (auto it = type_ids.find(child.type); it != type_ids.end()) child.type = it->second;
    RuntimeDaChild m = child;
    // A basic type given by the record is trusted over the name, except for ctlModel, which is
    // written as the enumeration CtlModelKind whatever the record says.
    if (!child.bType.empty()) {
        if (child.name == "ctlModel") {
            m.bType = "Enum";
            m.type = "CtlModelKind";
        }
        return m;
    }
    // Fills in what the attribute's name implies. A functional constraint from the record is kept,
    // while the basic type is known to be empty here and is set.
    auto by_name = [&](const char* fc, const char* b_type, std::string type) {
        if (m.fc.empty()) m.fc = fc;
        m.bType = b_type;
        m.type = std::move(type);
    };
    const std::string& n = child.name;
    // A bare "general" becomes ST and BOOLEAN. A bare "Oper" becomes CO and Struct with the id
    // from oper_type_id, for which create_do_type then makes sure a DAType exists.
    if (n == "q") by_name("ST", "Quality", child.type);
    else if (n == "t") by_name("ST", "Timestamp", child.type);
    else if (n == "d") by_name("DC", "VisString255", child.type);
    else if (n == "Oper") by_name("CO", "Struct", child.type.empty() ? oper_type_id(ld_inst, ln_name) : child.type);
    else if (n == "ctlModel") by_name("CF", "Enum", child.type.empty() ? std::string("CtlModelKind") : child.type);
    else by_name("ST", "BOOLEAN", child.type);  // stVal, general and anything else
    return m;
}

// Adds types to the templates while keeping an index of what they hold. The index is read once on
// construction and extended with each type written, so the checks for a taken id or a fitting type
// also see the types of this import. write_attribute_types has to run before write_ld, because the
// data attributes written there look up their type ids in the map it fills.
class TypeWriter {
public:
    TypeWriter(Iec61850Config& config) : config_(config), dtt_(config._ensure_datatype_templates()) {
        for (pugi::xml_node c = dtt_.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            const std::string id = c.attribute("id").value();
            // Ids of all kinds of type go into one set, so a new DOType cannot take the id of an
            // existing LNodeType, for instance.
            if (!id.empty()) taken_.insert(id);
            if (config_.is(c, "DAType")) da_types_.insert(id);
            if (config_.is(c, "DOType")) do_types_.push_back(read_do_type(c));
            if (config_.is(c, "DAType") || config_.is(c, "EnumType")) attribute_types_.emplace(id, read_attribute_type(c));
        }
    }

    /// Writes the structures and enumerations the record brings along. One
    /// this document holds already under the same id with the same content is
    /// shared; one whose id is taken by another gets the IED's prefix.
    void write_attribute_types(const RuntimeExternalIed& rec) {
        std::vector<const RuntimeAttributeType*> fresh;
        for (const RuntimeAttributeType& t : rec.attribute_types) {
            // A type without an id cannot be referred to, and of several with the same id the
            // first counts.
            if (t.id.empty() || type_ids_.count(t.id)) continue;
            std::string id = t.id;
            // Say IED "A" brings "T1" and the document has another "T1": the next try is
            // "RT_A_T1", then "RT_A_T1_2", "RT_A_T1_3" and so on. The loop ends at a free id or at
            // one whose content is equal, so the prefixed type of an earlier import can be shared
            // too.
            for (int n = 1; taken_.count(id); ++n) {
                auto it = attribute_types_.find(id);
                // The members are compared as lists, so their order counts.
                if (it != attribute_types_.end() && it->second.kind == t.kind && it->second.members == t.members) break;
                id = "RT_" + rec.name + "_" + t.id + (n > 1 ? "_" + std::to_string(n) : std::string());
            }
            type_ids_.emplace(t.id, id);
            // An id that is still taken here is one the loop stopped at for equal content, so
            // there is nothing to write for it.
            if (!taken_.count(id)) fresh.push_back(&t);
        }
        // Writing waits until the ids are settled, because a structure may refer to a type that
        // comes later in the record.
        for (const RuntimeAttributeType* t : fresh) {
            const bool structure = t->kind == RuntimeAttributeType::Kind::structure;
            const std::string& id = type_ids_.at(t->id);
            pugi::xml_node n = add_type(structure ? "DAType" : "EnumType", id);
            // Collects the type as it now stands in the document, with mapped type ids, so that it
            // can be compared like one read by read_attribute_type.
            RuntimeAttributeType written{t->kind, id, {}};
            for (const RuntimeAttributeType::Member& m : t->members) {
                if (structure) {
                    auto mapped = type_ids_.find(m.type);
                    // A type the record does not bring along keeps the name it was given.
                    const std::string& type = mapped != type_ids_.end() ? mapped->second : m.type;
                    add_bda(n, m.name.c_str(), m.bType.c_str(), type);
                    // The ord of a structure member is 0, as in read_attribute_type; another value
                    // would make equal structures compare as different.
                    written.members.push_back({m.name, m.bType, type, 0});
                } else {
                    pugi::xml_node v = config_.append_child(n, "EnumVal");
                    v.append_attribute("ord") = m.ord;
                    v.text().set(m.name.c_str());
                    written.members.push_back(m);
                }
            }
            if (structure) da_types_.insert(id);
            attribute_types_.emplace(id, std::move(written));
        }
    }

    void write_ld(const std::string& ied_name, const LdPlan& ld) {
        // Must be the id build_ied gives as lnType of the LN0. The type is written even for a
        // device without members, since each planned device gets an LN0.
        const std::string lln0_id = "RT_" + ied_name + "_" + ld.name + "_LLN0_LNT";
        if (!taken_.count(lln0_id)) {
            pugi::xml_node lnt = add_type("LNodeType", lln0_id);
            lnt.append_attribute("lnClass") = "LLN0";
            ensure_nameplate_type();
            add_do(lnt, "NamPlt", NAMEPLATE_ID);
        }

        // Members grouped by their LN, in order of first appearance.
        std::vector<std::pair<std::tuple<std::string, std::string, std::string>, std::vector<const RuntimeDatasetEntry*>>> groups;
        for (const RuntimeDatasetEntry* e : ld.entries) {
            auto key = std::make_tuple(e->prefix, e->lnClass, e->lnInst);
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
            if (it == groups.end()) groups.push_back({key, {e}});
            else it->second.push_back(e);
        }
        for (const auto& [key, members] : groups) {
            const std::string ln_name = ln_name_of(*members.front());
            // Has to match the lnType of the LN in build_ied: IED "A", device "LD0" and node
            // "Q0XCBR1" give "RT_A_LD0_Q0XCBR1_LNT".
            const std::string lnt_id = "RT_" + ied_name + "_" + ld.name + "_" + ln_name + "_LNT";
            if (taken_.count(lnt_id)) continue;
            pugi::xml_node lnt = add_type("LNodeType", lnt_id);
            lnt.append_attribute("lnClass") = std::get<1>(key).c_str();
            // Data objects by name; a member below sub-data-objects belongs
            // to the data object its doName starts with.
            std::map<std::string, std::vector<const RuntimeDatasetEntry*>> by_do;
            // Members "Pos.a" and "Pos.b" both land under "Pos", which becomes one DO; do_type_for
            // sorts out the levels below it.
            for (const RuntimeDatasetEntry* e : members)
                if (!e->doName.empty()) by_do[do_path(e->doName).front()].push_back(e);
            // Lives for one logical node, so the sharing it brings stays within that node.
            std::map<DoSignature, std::string> same_ln_types;
            const std::string id_base = "RT_" + ied_name + "_" + ld.name + "_" + ln_name + "_";
            for (const auto& [do_name, do_entries] : by_do)
                if (!do_name.empty())
                    add_do(lnt, do_name, do_type_for(id_base, {do_name}, do_entries, ld.name, ln_name, same_ln_types));
        }
    }

private:
    // Holds no IED name, so the imported LLN0 types share one nameplate type.
    static constexpr const char* NAMEPLATE_ID = "RT_LLN0_NamPlt_LPL_DOT";

    /// The DOType of the data object at `path` (DO, then SDOs) for the
    /// members at or below it: a DOType already in the document when one
    /// fits a data object without sub-data-objects, else a new one.
    std::string do_type_for(const std::string& id_base, const std::vector<std::string>& path,
                            const std::vector<const RuntimeDatasetEntry*>& entries, const std::string& ld_inst,
                            const std::string& ln_name, std::map<DoSignature, std::string>& same_ln_types) {
        std::vector<const RuntimeDatasetEntry*> own;  // members of this very data object
        std::map<std::string, std::vector<const RuntimeDatasetEntry*>> below;
        for (const RuntimeDatasetEntry* e : entries) {
            // The entries lie at or below the path, so a name with a different number of parts is
            // longer and has a part at index path.size().
            const std::vector<std::string> parts = do_path(e->doName);
            if (parts.size() == path.size()) own.push_back(e);
            else if (!parts[path.size()].empty()) below[parts[path.size()]].push_back(e);
        }
        // With the base "RT_A_LD0_MMXU1_" and the path "A", "phsA" the id is
        // "RT_A_LD0_MMXU1_A_phsA_DOT".
        std::string id = id_base;
        for (std::size_t i = 0; i < path.size(); ++i) id += (i ? "_" : "") + path[i];
        id += "_DOT";
        // A data object without lower levels may share a type. The depth test bounds the recursion
        // in step with the cut made by do_path.
        if (below.empty() || path.size() > MAX_SDO_DEPTH) {
            const DoSignature sig = signature(own, ld_inst, ln_name);
            std::string found = find_compatible(sig);
            if (!found.empty()) return found;
            // Catches what find_compatible leaves open. If two document types have the same
            // attributes and the members name neither CDC nor hint, no type is chosen there, yet
            // equal data objects of this node still share the one first made.
            if (auto it = same_ln_types.find(sig); it != same_ln_types.end()) return it->second;
            same_ln_types.emplace(sig, id);
            if (!taken_.count(id)) create_do_type(id, own, ld_inst, ln_name, path_cdc(entries, path.size()));
            return id;
        }
        // The stored DOTypes list data attributes without sub-data-objects, so a signature cannot
        // tell such types apart. The id alone decides whether this one exists.
        if (taken_.count(id)) return id;
        // The handle stays valid while the recursion below appends more types, because pugixml
        // does not move nodes when others are added.
        pugi::xml_node dot = create_do_type(id, own, ld_inst, ln_name, path_cdc(entries, path.size()));
        // The map gives the sub-data-objects in name order. Each sub-type is settled before the
        // SDO that refers to it is written, as its id may turn out to be that of a shared type.
        for (const auto& [name, sub_entries] : below) {
            std::vector<std::string> sub_path = path;
            sub_path.push_back(name);
            const std::string sub_id = do_type_for(id_base, sub_path, sub_entries, ld_inst, ln_name, same_ln_types);
            pugi::xml_node sdo = config_.append_child(dot, "SDO");
            sdo.append_attribute("name") = name.c_str();
            sdo.append_attribute("type") = sub_id.c_str();
        }
        return id;
    }

    /// The CDC the members give the data object `depth` levels down their doName.
    static std::string path_cdc(const std::vector<const RuntimeDatasetEntry*>& entries, std::size_t depth) {
        // Depth counts from 1 for the data object itself. For "A.phsA" with the CDCs "WYE" and
        // "CMV", depth 1 gives "WYE" and depth 2 gives "CMV". The first member with a value at
        // that depth decides.
        for (const RuntimeDatasetEntry* e : entries)
            if (depth <= e->do_path_cdcs.size() && !e->do_path_cdcs[depth - 1].empty()) return e->do_path_cdcs[depth - 1];
        return {};
    }

    ExistingDoType read_do_type(pugi::xml_node dot) const {
        ExistingDoType t{dot.attribute("id").value(), dot.attribute("cdc").value(), {}};
        // The set sorts the attributes and drops duplicates just as signature() does, so the order
        // of DA elements in the document has no effect on a match.
        std::set<RuntimeDaChild> da;
        for (pugi::xml_node d : config_.children(dot, "DA"))
            da.insert({d.attribute("name").value(), d.attribute("fc").value(), d.attribute("bType").value(),
                       d.attribute("type").value()});
        t.da.assign(da.begin(), da.end());
        return t;
    }

    RuntimeAttributeType read_attribute_type(pugi::xml_node t) const {
        RuntimeAttributeType out;
        out.id = t.attribute("id").value();
        if (config_.is(t, "EnumType")) {
            out.kind = RuntimeAttributeType::Kind::enumeration;
            // Members keep document order. An enumeration value uses the text as its name and
            // leaves both type fields empty, which sets the form that members are compared in.
            for (pugi::xml_node v : config_.children(t, "EnumVal"))
                out.members.push_back({v.text().get(), "", "", v.attribute("ord").as_int()});
        } else {
            for (pugi::xml_node b : config_.children(t, "BDA"))
                out.members.push_back(
                    {b.attribute("name").value(), b.attribute("bType").value(), b.attribute("type").value(), 0});
        }
        return out;
    }

    // Registers the id at once but does not check it: the caller has to know that it is free.
    // Adding the type to the lists for its kind is also left to the caller.
    pugi::xml_node add_type(std::string_view kind, const std::string& id) {
        pugi::xml_node n = config_.append_child(dtt_, kind);
        n.append_attribute("id") = id.c_str();
        taken_.insert(id);
        return n;
    }

    void add_do(pugi::xml_node lnt, const std::string& name, const std::string& type) {
        pugi::xml_node d = config_.append_child(lnt, "DO");
        d.append_attribute("name") = name.c_str();
        d.append_attribute("type") = type.c_str();
    }

    void add_da(pugi::xml_node dot, const RuntimeDaChild& m) {
        pugi::xml_node d = config_.append_child(dot, "DA");
        d.append_attribute("name") = m.name.c_str();
        // An empty value is left out, so the element does not carry an attribute with nothing in
        // it.
        for (auto [key, value] : {std::pair{"fc", &m.fc}, std::pair{"bType", &m.bType}, std::pair{"type", &m.type}})
            if (!value->empty()) d.append_attribute(key) = value->c_str();
    }

    void add_bda(pugi::xml_node dat, const char* name, const char* b_type, const std::string& type = {}) {
        pugi::xml_node b = config_.append_child(dat, "BDA");
        b.append_attribute("name") = name;
        b.append_attribute("bType") = b_type;
        if (!type.empty()) b.append_attribute("type") = type.c_str();
    }

    bool has_do_type(const std::string& id) const {
        return std::any_of(do_types_.begin(), do_types_.end(), [&](const ExistingDoType& t) { return t.id == id; });
    }

    void ensure_nameplate_type() {
        if (has_do_type(NAMEPLATE_ID)) return;
        pugi::xml_node dot = add_type("DOType", NAMEPLATE_ID);
        dot.append_attribute("cdc") = "LPL";
        for (const char* name : {"vendor", "swRev", "d", "configRev"}) add_da(dot, {name, "DC", "VisString255", ""});
        add_da(dot, {"ldNs", "EX", "VisString255", ""});
        // Reading the finished element back gives the same sorted form as for types found in the
        // document.
        do_types_.push_back(read_do_type(dot));
    }

    // The first member that names a CDC or a hint supplies it, while the attributes of all the
    // members are merged. They pass through attribute_metadata first, so defaults and renamed
    // types are compared in the form they would be written in.
    DoSignature signature(const std::vector<const RuntimeDatasetEntry*>& entries, const std::string& ld_inst,
                          const std::string& ln_name) const {
        DoSignature sig;
        std::set<RuntimeDaChild> da;
        for (const RuntimeDatasetEntry* e : entries) {
            if (sig.cdc.empty()) sig.cdc = e->do_cdc;
            if (sig.hint.empty()) sig.hint = e->do_cdc_hint;
            for (const RuntimeDaChild& c : e->do_children) da.insert(attribute_metadata(c, ld_inst, ln_name, type_ids_));
        }
        sig.da.assign(da.begin(), da.end());
        return sig;
    }

    std::string find_compatible(const DoSignature& sig) const {
        std::vector<const ExistingDoType*> candidates;
        // The attribute sets must be equal; a type with one attribute more or less does not fit.
        for (const ExistingDoType& t : do_types_)
            if (t.da == sig.da) candidates.push_back(&t);
        // A known CDC is binding. If none of the candidates has it, the search ends here without
        // trying the hint, and the caller makes a new type.
        if (!sig.cdc.empty()) {
            for (const ExistingDoType* t : candidates)
                if (t->cdc == sig.cdc) return t->id;
            return {};
        }
        // A hint only picks among the candidates. If it matches none, the search goes on as if
        // there were no hint.
        if (!sig.hint.empty())
            for (const ExistingDoType* t : candidates)
                if (t->cdc == sig.hint) return t->id;
        const ExistingDoType* only = nullptr;
        int with_id = 0;
        for (const ExistingDoType* t : candidates)
            if (!t->id.empty()) {
                ++with_id;
                only = t;
            }
        // Without a matching CDC the attributes decide alone, and then only if a single candidate
        // has an id. With both an SPS and a DPS type that fit, the choice would be arbitrary, so
        // none is returned.
        return with_id == 1 ? only->id : std::string{};
    }

    /// `fallback_cdc` serves when no member names the data object's CDC (a
    /// data object that holds only the sub-data-objects of members).
    pugi::xml_node create_do_type(const std::string& id, const std::vector<const RuntimeDatasetEntry*>& entries,
                                  const std::string& ld_inst, const std::string& ln_name, const std::string& fallback_cdc) {
        pugi::xml_node dot = add_type("DOType", id);
        std::string cdc, hint;
        for (const RuntimeDatasetEntry* e : entries) {
            if (cdc.empty()) cdc = e->do_cdc;
            if (hint.empty()) hint = e->do_cdc_hint;
        }
        // The order of preference is a CDC named by a member, then a hint, then the fallback. If
        // all are empty, the attribute is left out.
        if (cdc.empty()) cdc = hint.empty() ? fallback_cdc : hint;
        if (!cdc.empty()) dot.append_attribute("cdc") = cdc.c_str();
        std::vector<RuntimeDaChild> by_position;  // first position of each name, latest metadata
        for (const RuntimeDatasetEntry* e : entries)
            for (const RuntimeDaChild& c : e->do_children) {
                // An attribute without a name cannot be written as a DA.
                if (c.name.empty()) continue;
                RuntimeDaChild m = attribute_metadata(c, ld_inst, ln_name, type_ids_);
                auto it = std::find_if(by_position.begin(), by_position.end(),
                                       [&](const RuntimeDaChild& x) { return x.name == c.name; });
                // When several members describe the same attribute, the later description replaces
                // the earlier one but keeps its place in the list, so one DA results per name.
                if (it == by_position.end()) by_position.push_back(std::move(m));
                else *it = std::move(m);
            }
        std::vector<RuntimeDaChild> by_name = by_position;
        // Names are distinct by now, so the result does not depend on how the sort treats equal
        // elements.
        std::sort(by_name.begin(), by_name.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const RuntimeDaChild& m : by_name) add_da(dot, m);
        // DA elements follow name order, while missing structures are created in the order in
        // which the members brought the attributes.
        for (const RuntimeDaChild& m : by_position)
            if (m.bType == "Struct" && !m.type.empty()) ensure_da_type(m.type, m.name == "Oper");
        // Makes the new type a candidate for the data objects that follow, in this logical node
        // and in later ones.
        do_types_.push_back(read_do_type(dot));
        return dot;
    }

    // Makes sure that a structure referred to by a DA exists under its id. A type already there is
    // left as it is.
    void ensure_da_type(const std::string& id, bool oper) {
        if (da_types_.count(id)) return;
        pugi::xml_node dat = add_type("DAType", id);
        da_types_.insert(id);
        // The members are known here for Oper alone; another structure gets a DAType with just its
        // id.
        if (!oper) return;
        add_bda(dat, "ctlVal", "BOOLEAN");
        // The two nested structures take their ids from the outer one: "X" refers to "X_origin"
        // and "X_Check", which are written below unless they exist.
        add_bda(dat, "origin", "Struct", id + "_origin");
        add_bda(dat, "ctlNum", "INT8U");
        add_bda(dat, "T", "Timestamp");
        add_bda(dat, "Test", "BOOLEAN");
        add_bda(dat, "Check", "Struct", id + "_Check");
        if (!da_types_.count(id + "_origin")) {
            pugi::xml_node origin = add_type("DAType", id + "_origin");
            da_types_.insert(id + "_origin");
            add_bda(origin, "orCat", "Enum", "OriginatorCategoryKind");
            add_bda(origin, "orIdent", "Octet64");
        }
        if (!da_types_.count(id + "_Check")) {
            pugi::xml_node check = add_type("DAType", id + "_Check");
            da_types_.insert(id + "_Check");
            add_bda(check, "interlockCheck", "BOOLEAN");
            add_bda(check, "synchrocheck", "BOOLEAN");
        }
    }

    Iec61850Config& config_;
    pugi::xml_node dtt_;
    // The ids in use among the templates, whatever the kind of type. add_type keeps it current.
    std::set<std::string> taken_;
    // Ids of the DATypes alone, so that ensure_da_type can tell whether a structure is there.
    std::set<std::string> da_types_;
    // In document order, with new types at the end. Where several fit the same CDC,
    // find_compatible returns the first.
    std::vector<ExistingDoType> do_types_;
    std::map<std::string, RuntimeAttributeType> attribute_types_;  // DATypes and EnumTypes by id
    TypeIdMap type_ids_;  // id in the record -> id in this document
};

void append_p(const Iec61850Config& config, pugi::xml_node address, const std::string& type, const std::string& value) {
    pugi::xml_node p = config.append_child(address, "P");
    p.append_attribute("type") = type.c_str();
    p.text().set(value.c_str());
}

void append_time(const Iec61850Config& config, pugi::xml_node gse, const char* tag, const std::string& value) {
    pugi::xml_node t = config.append_child(gse, tag);
    // Milli and second together make the value a number of milliseconds, so a MinTime of "4" is 4
    // ms.
    t.append_attribute("multiplier") = "m";
    t.append_attribute("unit") = "s";
    t.text().set(value.c_str());
}

void write_connected_ap(Iec61850Config& config, const RuntimeExternalIed& rec, const std::string& ap_name) {
    pugi::xml_node comm = config.find_first(config.root(), "Communication");
    if (!comm) comm = config.append_child(config.root(), "Communication");
    // The first SubNetwork is used whatever its name or type; one is created only when there is
    // none.
    pugi::xml_node subnet = config.child(comm, "SubNetwork");
    if (!subnet) {
        subnet = config.append_child(comm, "SubNetwork");
        subnet.append_attribute("name") = "Stationbus";
        subnet.append_attribute("type") = "8-MMS";
    }
    pugi::xml_node cap = config.append_child(subnet, "ConnectedAP");
    cap.append_attribute("iedName") = rec.name.c_str();
    cap.append_attribute("apName") = ap_name.c_str();
    pugi::xml_node address = config.append_child(cap, "Address");
    const std::pair<const char*, std::string> params[] = {
        {"IP", rec.ip},           {"IP-SUBNET", "255.255.255.0"}, {"IP-GATEWAY", rec.ip},
        {"MAC-Address", "01-02-03-04-05-06"}, {"OSI-AP-Title", "1,1,9999,1"}, {"OSI-AE-Qualifier", "12"},
        {"OSI-PSEL", "00000001"}, {"OSI-SSEL", "0001"},            {"OSI-TSEL", "0001"}};
    // An empty IP address leaves out both IP and IP-GATEWAY, which is filled from it. The other
    // entries are constants and are written for each import.
    for (const auto& [type, value] : params)
        if (!value.empty()) append_p(config, address, type, value);
    for (const RuntimeLogicalDevice& ld : rec.children)
        for (const RuntimeGooseControl& gc : ld.gse_controls) {
            if (gc.name.empty()) continue;
            pugi::xml_node gse = config.append_child(cap, "GSE");
            gse.append_attribute("cbName") = gc.name.c_str();
            gse.append_attribute("ldInst") = ld.name.c_str();
            // Defaults for the GOOSE address. The record's values are laid over them by type: an
            // APPID of "3001" replaces "0100" in place, and a type not listed here is added
            // behind.
            std::vector<std::pair<std::string, std::string>> values = {
                {"MAC-Address", "01-0C-CD-01-00-11"}, {"APPID", "0100"}, {"VLAN-PRIORITY", "4"}, {"VLAN-ID", "000"}};
            for (const auto& [type, value] : gc.dstAddress) {
                // An empty value in the record counts as not given and leaves the default
                // standing.
                if (value.empty()) continue;
                const std::string& key = type;  // structured bindings cannot be captured by clang 14
                auto it = std::find_if(values.begin(), values.end(), [&](const auto& kv) { return kv.first == key; });
                if (it != values.end()) it->second = value;
                else values.emplace_back(type, value);
            }
            pugi::xml_node gse_address = config.append_child(gse, "Address");
            for (const auto& [type, value] : values) append_p(config, gse_address, type, value);
            append_time(config, gse, "MinTime", gc.MinTime.value_or("4"));
            append_time(config, gse, "MaxTime", gc.MaxTime.value_or("3000"));
        }
}

/// The IED element of the record, built in `holder` (detached from the document).
void build_ied(Iec61850Config& config, pugi::xml_node holder, const RuntimeExternalIed& rec, const std::string& ap_name,
               const std::vector<LdPlan>& plans) {
    // The scratch document is no part of the configuration: nothing to record.
    auto add = [&](pugi::xml_node parent, std::string_view tag) { return parent.append_child(config._q(tag).c_str()); };
    pugi::xml_node ied = add(holder, "IED");
    ied.append_attribute("name") = rec.name.c_str();
    ied.append_attribute("desc") = "MMS runtime imported";
    pugi::xml_node ap = add(ied, "AccessPoint");
    ap.append_attribute("name") = ap_name.c_str();
    pugi::xml_node server = add(ap, "Server");
    add(server, "Authentication");
    // Follows the plans and not the record's devices, so a device that only members name gets an
    // LDevice too, with the logical nodes its members need.
    for (const LdPlan& plan : plans) {
        pugi::xml_node ldevice = add(server, "LDevice");
        ldevice.append_attribute("inst") = plan.name.c_str();
        pugi::xml_node ln0 = add(ldevice, "LN0");
        ln0.append_attribute("lnClass") = "LLN0";
        ln0.append_attribute("inst") = "";
        ln0.append_attribute("lnType") = ("RT_" + rec.name + "_" + plan.name + "_LLN0_LNT").c_str();
        // Remembers the controls to write so that the DataSet elements can all come before the
        // first GSEControl.
        std::vector<const RuntimeGooseControl*> published;
        std::set<std::string> dataset_names;
        // Stands in for the controls of a device without a record. Being a named vector of the
        // same type, it lets the conditional below yield a reference without a copy.
        static const std::vector<RuntimeGooseControl> none;
        for (const RuntimeGooseControl& gc : plan.record ? plan.record->gse_controls : none) {
            if (gc.name.empty() || gc.datSet.empty()) continue;
            published.push_back(&gc);
            // The control is in the published list already, so two controls may refer to one
            // dataset. Its members are taken from the first of them.
            if (!dataset_names.insert(gc.datSet).second) continue;  // one DataSet per name
            pugi::xml_node ds = add(ln0, "DataSet");
            ds.append_attribute("name") = gc.datSet.c_str();
            for (const RuntimeDatasetEntry& e : gc.children) {
                pugi::xml_node f = add(ds, "FCDA");
                for (auto [key, value] : {std::pair{"ldInst", &e.ldInst}, std::pair{"prefix", &e.prefix},
                                          std::pair{"lnClass", &e.lnClass}, std::pair{"lnInst", &e.lnInst},
                                          std::pair{"doName", &e.doName}, std::pair{"daName", &e.daName},
                                          std::pair{"fc", &e.fc}})
                    if (!value->empty()) f.append_attribute(key) = value->c_str();
            }
        }
        for (const RuntimeGooseControl* gc : published) {
            pugi::xml_node g = add(ln0, "GSEControl");
            g.append_attribute("name") = gc->name.c_str();
            g.append_attribute("datSet") = gc->datSet.c_str();
            // Without a goID the control's name stands in, and a missing confRev becomes "1".
            g.append_attribute("appID") = gc->goID.value_or(gc->name).c_str();
            g.append_attribute("confRev") = gc->confRev.value_or("1").c_str();
        }
        // Several members usually live in one logical node; the set writes each node once, in
        // sorted order.
        std::set<std::tuple<std::string, std::string, std::string>> lns;
        for (const RuntimeDatasetEntry* e : plan.entries)
            if (!e->lnClass.empty() && !(e->prefix.empty() && e->lnClass == "LLN0" && e->lnInst.empty()))
                lns.emplace(e->prefix, e->lnClass, e->lnInst);
        for (const auto& [prefix, ln_class, ln_inst] : lns) {
            pugi::xml_node ln = add(ldevice, "LN");
            ln.append_attribute("lnClass") = ln_class.c_str();
            if (!prefix.empty()) ln.append_attribute("prefix") = prefix.c_str();
            if (!ln_inst.empty()) ln.append_attribute("inst") = ln_inst.c_str();
            // The same pattern as the LNodeType id in write_ld; if the two differ, the node refers
            // to a type that does not exist.
            ln.append_attribute("lnType") =
                ("RT_" + rec.name + "_" + plan.name + "_" + SclReferenceBuilder::make_ln_name(prefix, ln_class, ln_inst) +
                 "_LNT").c_str();
        }
    }
}

}  // namespace

// Gives an empty text for a finished import and a reason for the others. The last return serves a
// status value outside the listed ones.
std::string ExternalImportResult::message(std::string_view source) const {
    switch (status) {
        case ExternalImportStatus::imported: return {};
        case ExternalImportStatus::no_ied:
            return "nothing to import: " + std::string(source) +
                   " has no named IED publishing GOOSE with an existing dataset";
        case ExternalImportStatus::no_name: return "the IED of " + std::string(source) + " has no name, nothing imported";
        case ExternalImportStatus::name_taken: return "IED '" + ied_name + "' already exists";
        case ExternalImportStatus::no_such_ied: return "no IED '" + ied_name + "' in " + std::string(source);
    }
    return {};
}

ExternalImportStatus RuntimeImporter::import_external_ied_runtime(const RuntimeExternalIed& rec) {
    // Both refusals come before the history step, so a record without a name or with a name in use
    // changes nothing.
    if (rec.name.empty()) return ExternalImportStatus::no_name;
    for (pugi::xml_node ied : config_.children(config_.root(), "IED"))
        if (rec.name == ied.attribute("name").value()) return ExternalImportStatus::name_taken;
    const std::string ap_name = rec.apName.value_or("MMS");

    auto step = config_.history.step("add IED");
    pugi::xml_document holder;
    // The plans point into rec, so they must not be kept beyond this call.
    const std::vector<LdPlan> plans = plan_lds(rec);
    build_ied(config_, holder, rec, ap_name, plans);
    TypeWriter types(config_);
    // Has to come before write_ld, which needs the map from the record's type ids to those of this
    // document.
    types.write_attribute_types(rec);
    for (const LdPlan& plan : plans) types.write_ld(rec.name, plan);
    // Reported once the last type is written, so that whatever relies on the templates learns of
    // the finished state.
    config_.types.templates_changed();
    write_connected_ap(config_, rec, ap_name);
    // The IED is the only child of the scratch document. It must be copied because its nodes
    // belong to that document and are freed with it on return.
    config_.edits.insert_copy(config_.root(), holder.first_child());
    step.commit();
    return ExternalImportStatus::imported;
}

}  // namespace kvx::scl
