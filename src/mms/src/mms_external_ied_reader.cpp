/*
 * Reads the GOOSE side of a live IED over one MMS connection and returns it as a runtime record.
 * The domain list comes first and yields the IED name; then the walk visits each domain, finds its
 * GOOSE control blocks, follows their dataset references and enriches the dataset members with
 * types. Name lists and logical node types are cached, including refusals, so that members sharing
 * a node cost no further requests. A service error during the walk only leaves a gap in the
 * record, while other MMS errors end the read. Attribute types pile up across all domains and are
 * taken once the walk is done.
 */
#include "kvx/mms/mms_external_ied_reader.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "kvx/mms/mms_error.hpp"
#include "kvx/mms/online_ied_rules.hpp"

namespace kvx::mms {

namespace {

using scl::RuntimeDatasetEntry;
using scl::RuntimeExternalIed;
using scl::RuntimeGooseControl;
using scl::RuntimeLogicalDevice;

/// The named variables of each domain, fetched once.
class DomainVariables {
public:
    // Keeps a reference, so the connection has to outlive this cache.
    explicit DomainVariables(MmsConnection& mms) : mms_(mms) {}
    /// Absent when the server would not list them.
    const std::vector<std::string>* of(const std::string& domain) {
        auto it = cache_.find(domain);
        if (it == cache_.end()) {
            // Stays empty when the server refuses. The empty value is cached as well, so a refused
            // domain is not asked for again.
            std::optional<std::vector<std::string>> names;
            try {
                // Only a service error counts as a refusal; other errors, such as a failed
                // connection, pass through and nothing is cached.
                names = mms_.get_name_list(ObjectClass::named_variable, domain);
            } catch (const MmsServiceError&) {
            }
            it = cache_.emplace(domain, std::move(names)).first;
        }
        // The pointer stays valid while the cache grows, because a std::map does not move its
        // elements on insertion.
        return it->second ? &*it->second : nullptr;
    }

private:
    MmsConnection& mms_;
    std::map<std::string, std::optional<std::vector<std::string>>> cache_;
};

/// The components of a GoCB value by name. The names come from the block's
/// type; without it the order of IEC 61850-8-1 stands in.
std::map<std::string, const MmsData*> components_by_name(const MmsData& value, const MmsTypeSpec* type) {
    // The result points into `value`, which therefore has to outlive the map.
    static const std::vector<std::string> GOCB_ORDER{"GoEna",      "GoID",    "DatSet",  "ConfRev",  "NdsCom",
                                                     "DstAddress", "MinTime", "MaxTime", "FixedOffs"};
    static const std::vector<std::string> ADDRESS_ORDER{"Addr", "PRIORITY", "VID", "APPID"};
    std::map<std::string, const MmsData*> by_name;
    // An empty map makes later lookups report their component as absent, so callers need no
    // separate check.
    if (value.kind != MmsDataKind::structure) return by_name;
    for (std::size_t i = 0; i < value.items.size(); ++i) {
        std::string name;
        const MmsTypeSpec* item_type = nullptr;
        // Type and value are paired by index, which works only when both have the same number of
        // components. On a mismatch the fixed order is used instead, as if no type were known.
        if (type && type->kind == MmsDataKind::structure && type->components.size() == value.items.size()) {
            name = type->components[i].name;
            item_type = &type->components[i].type;
        } else if (i < GOCB_ORDER.size()) {
            name = GOCB_ORDER[i];
        }
        // A component past the fixed order has an empty name here; several of those share one key
        // and the last one stays.
        by_name[name] = &value.items[i];
        // The parts of the address are added to the same flat map under a prefixed key. With no
        // type, the second part becomes "DstAddress$PRIORITY".
        if (name == "DstAddress" && value.items[i].kind == MmsDataKind::structure) {
            const MmsData& address = value.items[i];
            for (std::size_t j = 0; j < address.items.size(); ++j) {
                std::string sub;
                // The address has its own length check, since its type may fit when the fixed
                // order would not, and the other way round.
                if (item_type && item_type->kind == MmsDataKind::structure &&
                    item_type->components.size() == address.items.size())
                    sub = item_type->components[j].name;
                else if (j < ADDRESS_ORDER.size())
                    sub = ADDRESS_ORDER[j];
                by_name["DstAddress$" + sub] = &address.items[j];
            }
        }
    }
    return by_name;
}

// A component of another kind counts as missing, so callers can read the matching field of the
// result without checking the kind again.
const MmsData* component(const std::map<std::string, const MmsData*>& c, const std::string& name, MmsDataKind kind) {
    auto it = c.find(name);
    return it != c.end() && it->second->kind == kind ? it->second : nullptr;
}

// Accepts either string kind. An absent component and an empty string both come back as an empty
// string.
std::string text_of(const std::map<std::string, const MmsData*>& c, const std::string& name) {
    const MmsData* v = component(c, name, MmsDataKind::visible_string);
    if (!v) v = component(c, name, MmsDataKind::mms_string);
    return v ? v->bytes : std::string();
}

// Accepts signed integers too, as long as they are not negative. A negative value is reported as
// missing instead of wrapping round to a huge number.
std::optional<std::uint64_t> unsigned_of(const std::map<std::string, const MmsData*>& c, const std::string& name) {
    if (const MmsData* v = component(c, name, MmsDataKind::unsigned_integer)) return v->unsigned_value;
    if (const MmsData* v = component(c, name, MmsDataKind::integer); v && v->integer >= 0)
        return static_cast<std::uint64_t>(v->integer);
    return std::nullopt;
}

/// The MMS name of a dataset reference as a GoCB gives it ("LD/LLN0$DS" or "LD/LLN0.DS").
ObjectName dataset_mms_name(const std::string& reference) {
    // "LD/LLN0.DS" becomes domain "LD" and item "LLN0$DS". Without a slash the domain stays empty
    // and the whole reference is the item.
    auto slash = reference.find('/');
    ObjectName name;
    name.domain = slash == std::string::npos ? std::string() : reference.substr(0, slash);
    name.item = slash == std::string::npos ? reference : reference.substr(slash + 1);
    std::replace(name.item.begin(), name.item.end(), '.', '$');
    return name;
}

/// A dotted name split at its dots.
std::vector<std::string> dotted_parts(const std::string& dotted) {
    // "A.phsA" gives "A" and "phsA". An empty input still gives one empty part, so the result is
    // never empty and callers may use back().
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = dotted.find('.', start);
        // At the last part `dot` is npos; the count is then larger than what remains and substr
        // cuts it at the end of the string.
        parts.push_back(dotted.substr(start, dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

/// The component reached by `path` from a structure type; null when missing.
const MmsTypeSpec* component_at(const MmsTypeSpec* type, const std::vector<std::string>& path) {
    // An empty path returns `type` itself. A null type is accepted and ends the search at the
    // first step, which lets a missing component fall through the loop.
    for (const std::string& name : path) {
        if (!type || type->kind != MmsDataKind::structure) return nullptr;
        auto it = std::find_if(type->components.begin(), type->components.end(),
                               [&](const MmsTypeComponent& c) { return c.name == name; });
        type = it == type->components.end() ? nullptr : &it->type;
    }
    return type;
}

/// The structures and enumerations that typed attributes name, each once:
/// structures by their content (one DAType per distinct shape).
class AttributeTypes {
public:
    // Holds the name by reference, so the string must live as long as this object.
    explicit AttributeTypes(const std::string& ied_name) : ied_name_(ied_name) {}

    /// bType and type of an attribute of MMS type `type`.
    std::pair<std::string, std::string> type_of(const MmsTypeSpec& type, const std::string& name,
                                                const std::string& do_name, int depth = 0) {
        // Recurses through structures, registering the inner ones before the outer one, because a
        // member has to carry the id under which its own type was stored.
        std::string b_type = basic_type_of(type, name, do_name);
        // The dereference relies on basic_type_of answering "Enum" only for names that
        // standard_enumeration knows.
        if (b_type == "Enum") return {b_type, enumeration_id(*standard_enumeration(name, do_name))};
        if (b_type != "Struct") return {b_type, {}};
        scl::RuntimeAttributeType t;
        t.id = "RT_" + ied_name_ + "_" + name + "_DAT";
        for (const MmsTypeComponent& c : type.components) {
            // Stops types nested without end. A structure at the limit gets no members and so
            // reports an empty type, which the level above stores as "VisString255".
            if (depth >= MMS_MAX_NESTING) break;
            auto [bda_type, bda_id] = type_of(c.type, c.name, do_name, depth + 1);
            t.members.push_back({c.name, bda_type.empty() ? "VisString255" : bda_type, bda_id, 0});
        }
        if (t.members.empty()) return {"", ""};  // an empty structure has no SCL form
        return {b_type, structure_id(std::move(t))};
    }

    // Moves the collected types out, so it belongs after the last type_of call.
    std::vector<scl::RuntimeAttributeType> take() { return std::move(types_); }

private:
    // Returns the id under which this shape is stored. If "RT_X_q_DAT" is taken by a different
    // shape, "RT_X_q_DAT_2" is tried, then "_3", until an id is free or already holds the same
    // members.
    std::string structure_id(scl::RuntimeAttributeType t) {
        const std::string base = t.id;
        for (int n = 2;; ++n) {
            auto same_id = std::find_if(types_.begin(), types_.end(), [&](const auto& x) { return x.id == t.id; });
            if (same_id == types_.end()) break;
            if (same_id->members == t.members) return t.id;
            t.id = base + "_" + std::to_string(n);
        }
        // The id is free, but the same shape may already be stored under another attribute's name;
        // that entry is shared and the new id is dropped.
        for (const scl::RuntimeAttributeType& x : types_)
            if (x.kind == t.kind && x.members == t.members) return x.id;
        types_.push_back(t);
        return t.id;
    }
    std::string enumeration_id(const scl::RuntimeAttributeType& e) {
        // Compares ids alone: enumerations with the same id are taken to be the same.
        if (std::none_of(types_.begin(), types_.end(), [&](const auto& x) { return x.id == e.id; })) types_.push_back(e);
        return e.id;
    }

    const std::string& ied_name_;
    std::vector<scl::RuntimeAttributeType> types_;
};

class ModelWalk {
public:
    // `ied_name` is kept by reference here and in the attribute types, so the caller's string must
    // outlive the walk and stay unchanged.
    ModelWalk(MmsConnection& mms, const std::string& ied_name)
        : mms_(mms), ied_name_(ied_name), variables_(mms), attribute_types_(ied_name) {}

    std::vector<scl::RuntimeAttributeType> take_attribute_types() { return attribute_types_.take(); }

    RuntimeLogicalDevice read_ld(const std::string& ld_name) {
        RuntimeLogicalDevice ld;
        ld.name = normalise_ld_name(ld_name, ied_name_);
        ld.source_ld = ld_name;
        const std::vector<std::string>* names = variables_.of(ld_name);
        // A domain that could not be listed is still returned, with its names but no control
        // blocks.
        if (!names) return ld;
        for (const std::string& name : *names) {
            // LN$GO$block: a GOOSE control block of the LN.
            auto first = name.find('$');
            // Compares four characters from the first "$". In "LLN0$GO$gcb1" that is position 4,
            // giving the node "LLN0" and the block "gcb1".
            if (first == std::string::npos || name.compare(first, 4, "$GO$") != 0) continue;
            std::string block = name.substr(first + 4);
            // A further "$" means a component of a block, such as "LLN0$GO$gcb1$GoEna". Taking it
            // would list the block again.
            if (block.empty() || block.find('$') != std::string::npos) continue;
            if (auto control = read_gocb(ld_name, name.substr(0, first), block)) ld.gse_controls.push_back(*control);
        }
        return ld;
    }

private:
    std::optional<RuntimeGooseControl> read_gocb(const std::string& ld, const std::string& ln, const std::string& block) {
        ObjectName mms_name{ld, ln + "$GO$" + block};
        AccessResult value;
        try {
            value = mms_.read(mms_name);
        } catch (const MmsServiceError&) {
            return std::nullopt;
        }
        // The request can succeed while the access result itself reports a failure, so both levels
        // are checked before the value is used.
        if (!value.success || value.value.kind != MmsDataKind::structure) return std::nullopt;
        // Optional help: if the server refuses the type, the components are named by position.
        std::optional<MmsTypeSpec> type;
        try {
            type = mms_.get_variable_access_attributes(mms_name).type;
        } catch (const MmsServiceError&) {
        }
        // Holds pointers into `value`, which stays in scope until the block has been built.
        auto c = components_by_name(value.value, type ? &*type : nullptr);

        RuntimeGooseControl g;
        g.name = block;
        std::string go_id = text_of(c, "GoID");
        // A block without a GoID is identified by its own name.
        g.goID = go_id.empty() ? block : go_id;
        g.dataset_ref = text_of(c, "DatSet");
        auto dollar = g.dataset_ref.rfind('$');
        // Keeps the part after the last "$": "LD/LLN0$DS" gives "DS". The full reference stays in
        // dataset_ref, which the member lookup needs.
        g.datSet = g.dataset_ref.empty() ? std::string()
                                         : (dollar == std::string::npos ? g.dataset_ref : g.dataset_ref.substr(dollar + 1));
        g.confRev = std::to_string(unsigned_of(c, "ConfRev").value_or(0));
        std::uint64_t min_time = unsigned_of(c, "MinTime").value_or(0);
        std::uint64_t max_time = unsigned_of(c, "MaxTime").value_or(0);
        // Zero and missing are treated alike and replaced by the defaults 4 and 10000.
        g.MinTime = std::to_string(min_time == 0 ? 4 : min_time);
        g.MaxTime = std::to_string(max_time == 0 ? 10000 : max_time);
        const MmsData* mac = component(c, "DstAddress$Addr", MmsDataKind::octet_string);
        auto priority = unsigned_of(c, "DstAddress$PRIORITY");
        auto vid = unsigned_of(c, "DstAddress$VID");
        auto appid = unsigned_of(c, "DstAddress$APPID");
        // All four keys are present even when the server gave no value; the text is then empty.
        g.dstAddress = {{"MAC-Address", mac ? mac_address_text(mac->bytes) : std::string()},
                        {"APPID", appid ? appid_text(*appid) : std::string()},
                        {"VLAN-PRIORITY", priority ? std::to_string(*priority) : std::string()},
                        {"VLAN-ID", vid ? vlan_id_text(*vid) : std::string()}};
        g.children = read_members(g.dataset_ref);
        return g;
    }

    std::vector<RuntimeDatasetEntry> read_members(const std::string& dataset_ref) {
        std::vector<RuntimeDatasetEntry> entries;
        // A block with no dataset has no members, and no request is sent for it.
        if (dataset_ref.empty()) return entries;
        GetNamedVariableListAttributesResponse list;
        try {
            list = mms_.get_named_variable_list_attributes(dataset_mms_name(dataset_ref));
        } catch (const MmsServiceError&) {
            return entries;
        }
        // Members keep the server's order. One whose reference cannot be parsed is left out, so
        // positions here may differ from those in the server's list.
        for (const ObjectName& member : list.variables) {
            auto entry = parse_member_reference(member_reference(member));
            if (!entry) continue;
            entry->ldInst = normalise_ld_name(entry->source_ld, ied_name_);
            enrich(*entry);
            entries.push_back(std::move(*entry));
        }
        return entries;
    }

    /// Adds the attributes of the member's data object, and corrects the
    /// member's own FC and type from its attribute when it is one of them.
    void enrich(RuntimeDatasetEntry& e) {
        // Requests need the domain name as the server knows it, so source_ld is preferred over the
        // normalised ldInst.
        const std::string& ld = e.source_ld.empty() ? e.ldInst : e.source_ld;
        if (ld.empty() || e.lnClass.empty() || e.doName.empty()) return;
        const std::vector<std::string>* names = variables_.of(ld);
        if (!names) return;
        std::vector<std::string> directory = data_directory_with_fc(*names, e.prefix + e.lnClass + e.lnInst, e.doName);
        // Returning before the clear below keeps the children the entry already had when the
        // directory offers nothing.
        if (directory.empty()) return;
        e.do_children.clear();
        for (const std::string& entry : directory) e.do_children.push_back(da_child_from_directory(entry));
        e.do_cdc_hint = cdc_hint(e.do_children);
        // Has to run after the children are listed, because it fills in their types, and before
        // the loop below, which copies the matching child's type to the member.
        if (const MmsTypeSpec* ln_type = ln_type_of(ld, e.prefix + e.lnClass + e.lnInst)) apply_types(e, *ln_type);
        for (const scl::RuntimeDaChild& child : e.do_children) {
            if (child.name != e.daName) continue;
            e.fc = child.fc;
            // The name and FC serve as a guess when the server's type gave no basic type.
            e.bType = child.bType.empty() ? infer_btype(child.name, child.fc) : child.bType;
            e.type = child.type;
            break;
        }
    }

    /// The type of a logical node as the server describes it (one request
    /// per LN), or null when it will not.
    const MmsTypeSpec* ln_type_of(const std::string& domain, const std::string& ln) {
        // Node names repeat between domains, so the key holds both. A refusal is cached as an
        // empty value, like the name lists.
        auto key = std::make_pair(domain, ln);
        auto it = ln_types_.find(key);
        if (it == ln_types_.end()) {
            std::optional<MmsTypeSpec> type;
            try {
                type = mms_.get_variable_access_attributes({domain, ln}).type;
            } catch (const MmsServiceError&) {
            }
            it = ln_types_.emplace(std::move(key), std::move(type)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

    /// Types the member's attributes from the LN's type: basic types,
    /// structures and enumerations; the data object's CDC from them, and for a
    /// member below sub-data-objects the CDC of each data object on the way.
    void apply_types(RuntimeDatasetEntry& e, const MmsTypeSpec& ln_type) {
        // A node's type is nested as FC, data object, sub-data-objects, attribute. For doName
        // "A.phsA", FC "MX" and attribute "cVal" the path searched is MX, A, phsA, cVal.
        const std::vector<std::string> path = dotted_parts(e.doName);
        const std::string& do_name = path.back();
        for (scl::RuntimeDaChild& child : e.do_children) {
            std::vector<std::string> at = path;
            at.insert(at.begin(), child.fc);
            at.push_back(child.name);
            if (const MmsTypeSpec* type = component_at(&ln_type, at)) {
                auto [b_type, id] = attribute_types_.type_of(*type, child.name, do_name);
                // An empty answer leaves the type from the directory in place.
                if (!b_type.empty()) {
                    child.bType = b_type;
                    child.type = id;
                }
            }
        }
        // Replaces the earlier hint only if the typed attributes lead to a CDC.
        if (std::string cdc = infer_cdc(e.do_children, {}); !cdc.empty()) e.do_cdc_hint = cdc;
        // Gives one CDC per part of the path. For "A.phsA" the loop covers "A", and the last entry
        // is the CDC of "phsA" found above.
        if (path.size() > 1) {
            e.do_path_cdcs.clear();
            for (std::size_t level = 1; level < path.size(); ++level) {
                std::vector<std::string> subs;  // the sub-data-objects of this level, under any FC
                for (const MmsTypeComponent& fc : ln_type.components)
                    if (const MmsTypeSpec* d = component_at(&fc.type, {path.begin(), path.begin() + level}))
                        for (const MmsTypeComponent& c : d->components) subs.push_back(c.name);
                e.do_path_cdcs.push_back(infer_cdc({}, subs));
            }
            e.do_path_cdcs.push_back(e.do_cdc_hint);
        }
        // A dotted name such as "cVal.mag" lies below a direct attribute, so its type is looked up
        // along the longer path.
        if (!e.daName.empty() && e.daName.find('.') != std::string::npos) {
            std::vector<std::string> at = path;
            at.insert(at.begin(), e.fc);
            for (const std::string& part : dotted_parts(e.daName)) at.push_back(part);
            if (const MmsTypeSpec* type = component_at(&ln_type, at))
                std::tie(e.bType, e.type) = attribute_types_.type_of(*type, at.back(), do_name);
        }
    }

    MmsConnection& mms_;
    const std::string& ied_name_;
    DomainVariables variables_;
    AttributeTypes attribute_types_;
    // Keyed by domain and logical node; an empty value means the server refused.
    std::map<std::pair<std::string, std::string>, std::optional<MmsTypeSpec>> ln_types_;
};

}  // namespace

MmsExternalIedReader::MmsExternalIedReader(std::string ip, int port, MmsClientOptions options)
    : ip_(std::move(ip)), port_(port), options_(options) {}

RuntimeExternalIed MmsExternalIedReader::read() {
    MmsConnection mms(options_);
    round_trips_ = 0;
    // Stores the count on normal return and on exceptions alike. It is declared after `mms`, so
    // its destructor runs while the connection still exists.
    struct CountOnExit {
        MmsConnection& mms;
        std::size_t& count;
        ~CountOnExit() { count = mms.round_trips(); }
    } count_on_exit{mms, round_trips_};
    try {
        mms.connect(ip_, port_);
    } catch (const MmsError& e) {
        // The prefix tells a failed connection from a failed directory request, as both arrive as
        // the same exception type.
        throw MmsError(std::string("IEC61850 MMS connection error: ") + e.what());
    }
    std::vector<std::string> lds;
    try {
        lds = mms.get_name_list(ObjectClass::domain);
    } catch (const MmsError& e) {
        throw MmsError(std::string("Cannot read server directory: ") + e.what());
    }
    RuntimeExternalIed record;
    // Needed before the walk, which uses it to normalise domain names and to build type ids.
    record.name = detect_ied_name(lds, ip_);
    record.ip = ip_;
    ModelWalk walk(mms, record.name);
    for (const std::string& ld : lds) record.children.push_back(walk.read_ld(ld));
    // Must follow the loop, since types are added while the domains are read.
    record.attribute_types = walk.take_attribute_types();
    record.apName = detect_ap_name(record.children);
    // Reached only after a complete read; an exception leaves this function without it.
    mms.conclude();
    return record;
}

}  // namespace kvx::mms
