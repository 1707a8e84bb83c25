/*
 * Flattens an SCL configuration document into a lookup model that no longer refers to the
 * document. load_sim_mms_model walks the logical devices and their logical nodes; TypeIndex
 * expands each node's type twice, into flat $-separated names and into a nested type tree, while
 * datasets and GOOSE blocks are read from the node and the addressing found by find_gse. Names
 * collect in sets, so the resulting vectors are sorted and free of duplicates, as later binary
 * searches need. The values of gocb_value and the type of gocb_type are matched by position, so
 * the two must change together.
 */
#include "sim_mms_model.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/scl_xml.hpp"

namespace kvx::sim {

namespace {

using mms::MmsData;
using mms::MmsDataKind;
using mms::MmsTypeSpec;

// Types nest only a few levels in practice; a deeper (or cyclic) type is cut here.
constexpr int MAX_TYPE_DEPTH = 12;

// A missing attribute, or a null node, reads as an empty string, so callers test for empty instead
// of for presence.
std::string attr(pugi::xml_node n, const char* name) { return n.attribute(name).as_string(); }

std::string dollars(std::string dotted) {
    std::replace(dotted.begin(), dotted.end(), '.', '$');
    return dotted;
}

/// Adds LN$FC and every prefix of LN$FC$path.
void add_path(std::set<std::string>& names, const std::string& ln, const std::string& fc, const std::string& path) {
    // For XCBR1, ST and Pos$stVal this adds XCBR1$ST, XCBR1$ST$Pos and XCBR1$ST$Pos$stVal.
    // Prefixes shared with earlier attributes are added again without effect, because names is a
    // set.
    std::string name = ln + "$" + fc;
    names.insert(name);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('$', start);
        // On the last part end is npos, so substr yields the whole path and the loop stops just
        // after it.
        names.insert(name + "$" + path.substr(0, end));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// Resolves type ids to their XML nodes. It keeps a reference to the document and handles into its
// tree, so the document must outlive it.
class TypeIndex {
public:
    // Without templates the index stays empty and each lookup yields a null node.
    TypeIndex(const scl::Iec61850Config& doc) : doc_(doc) {
        pugi::xml_node templates = doc.datatype_templates();
        if (!templates) return;
        for (pugi::xml_node t : templates.children()) {
            std::string_view kind = scl::local_name(t);
            // LNodeType, DOType and DAType share one map; a later type with the same id replaces
            // the earlier one.
            if (kind == "LNodeType" || kind == "DOType" || kind == "DAType") by_id_[attr(t, "id")] = t;
        }
    }
    // An unknown id gives a null node, which tests false, so a dangling type reference is handled
    // like an absent type.
    pugi::xml_node get(const std::string& id) const {
        auto it = by_id_.find(id);
        return it == by_id_.end() ? pugi::xml_node() : it->second;
    }

    /// Every attribute of the LN's type under its FC, as MMS names.
    void expand_ln(std::set<std::string>& names, const std::string& ln, const std::string& ln_type) const {
        pugi::xml_node type = get(ln_type);
        // With an unknown type the LN keeps only the bare name that the caller inserted.
        if (!type) return;
        struct Step {
            pugi::xml_node type;  // DOType or DAType
            std::string path;
            std::string fc;       // set inside a data attribute
            int depth;
        };
        // An explicit stack replaces recursion. Visiting order does not matter, because the set
        // sorts the names anyway.
        std::vector<Step> todo;
        for (pugi::xml_node d : doc_.children(type, "DO")) todo.push_back({get(attr(d, "type")), attr(d, "name"), "", 1});
        while (!todo.empty()) {
            Step s = todo.back();
            todo.pop_back();
            // Each push raises depth by one, so a type that refers to itself ends here as well.
            if (!s.type || s.depth > MAX_TYPE_DEPTH) continue;
            for (pugi::xml_node c : s.type.children()) {
                std::string_view kind = scl::local_name(c);
                std::string path = s.path + "$" + attr(c, "name");
                if (kind == "SDO") {
                    // A sub-data-object has no FC of its own; the DAs inside it bring theirs,
                    // hence the empty string.
                    todo.push_back({get(attr(c, "type")), path, "", s.depth + 1});
                } else if (kind == "DA" || kind == "BDA") {
                    // A DA names its FC, whereas a BDA inherits that of the DA it sits in. A DA
                    // without one is dropped together with everything below it.
                    std::string fc = kind == "DA" ? attr(c, "fc") : s.fc;
                    if (fc.empty()) continue;
                    add_path(names, ln, fc, path);
                    // The structure's own name is already added; the pushed step adds its members
                    // under the same FC.
                    if (attr(c, "bType") == "Struct") todo.push_back({get(attr(c, "type")), path, fc, s.depth + 1});
                }
            }
        }
    }

    /// The MMS type of an LN: one component per functional constraint that
    /// any of its attributes has, holding the data objects with such
    /// attributes, as GetVariableAccessAttributes of the LN reports it.
    MmsTypeSpec ln_type_spec(const std::string& ln_type) const {
        // This order becomes the order of the FC components in the LN type. An FC that is not
        // listed gets no component.
        static const char* const FCS[] = {"ST", "MX", "CO", "SP", "SV", "CF", "DC", "SG", "SE", "SR", "OR", "BL", "EX"};
        MmsTypeSpec ln = structure();
        pugi::xml_node type = get(ln_type);
        for (const char* fc : FCS) {
            MmsTypeSpec fc_part = structure();
            // One data object can appear under several FCs: Pos with stVal under ST and ctlModel
            // under CF is listed in both parts, each time with just the matching attributes.
            for (pugi::xml_node d : doc_.children(type, "DO"))
                if (auto spec = data_object_spec(get(attr(d, "type")), fc, 1)) fc_part.components.push_back({attr(d, "name"), *spec});
            // An FC that none of the data objects uses is left out instead of being reported as an
            // empty structure.
            if (!fc_part.components.empty()) ln.components.push_back({fc, std::move(fc_part)});
        }
        return ln;
    }

private:
    static MmsTypeSpec structure() {
        MmsTypeSpec t;
        t.kind = MmsDataKind::structure;
        return t;
    }

    /// The attributes of a data object (and its sub-data-objects) under one
    /// FC; nothing when it has none there.
    std::optional<MmsTypeSpec> data_object_spec(pugi::xml_node do_type, const std::string& fc, int depth) const {
        // Cutting with nullopt makes the caller omit the component altogether.
        if (!do_type || depth > MAX_TYPE_DEPTH) return std::nullopt;
        MmsTypeSpec spec = structure();
        for (pugi::xml_node c : do_type.children()) {
            std::string_view kind = scl::local_name(c);
            if (kind == "SDO") {
                if (auto sub = data_object_spec(get(attr(c, "type")), fc, depth + 1))
                    spec.components.push_back({attr(c, "name"), *sub});
            } else if (kind == "DA" && attr(c, "fc") == fc) {
                // Only the DA is checked against the FC; the members of a Struct follow it
                // unfiltered, since they inherit its FC.
                spec.components.push_back({attr(c, "name"), attribute_spec(c, depth + 1)});
            }
        }
        // Lets callers tell "nothing under this FC" from a real structure, at each level of nested
        // SDOs.
        if (spec.components.empty()) return std::nullopt;
        return spec;
    }

    /// The MMS type of a DA or BDA (IEC 61850-8-1 mapping of the basic types).
    MmsTypeSpec attribute_spec(pugi::xml_node a, int depth) const {
        const std::string b_type = attr(a, "bType");
        if (b_type == "Struct") {
            MmsTypeSpec spec = structure();
            pugi::xml_node type = get(attr(a, "type"));
            // An unresolved or too deeply nested Struct yields an empty structure, so the
            // attribute itself remains listed in its parent.
            if (type && depth <= MAX_TYPE_DEPTH)
                for (pugi::xml_node b : doc_.children(type, "BDA"))
                    spec.components.push_back({attr(b, "name"), attribute_spec(b, depth + 1)});
            return spec;
        }
        // The second number is the size. For strings a negative size is a maximum length, so
        // VisString64 with -64 holds up to 64 characters, while a positive one is fixed, as the 13
        // bits of Quality.
        static const std::map<std::string, std::pair<MmsDataKind, std::int32_t>> BASIC = {
            {"BOOLEAN", {MmsDataKind::boolean, 0}},        {"INT8", {MmsDataKind::integer, 8}},
            {"INT16", {MmsDataKind::integer, 16}},         {"INT32", {MmsDataKind::integer, 32}},
            {"INT64", {MmsDataKind::integer, 64}},         {"Enum", {MmsDataKind::integer, 8}},
            {"INT8U", {MmsDataKind::unsigned_integer, 8}}, {"INT16U", {MmsDataKind::unsigned_integer, 16}},
            {"INT24U", {MmsDataKind::unsigned_integer, 24}}, {"INT32U", {MmsDataKind::unsigned_integer, 32}},
            {"FLOAT32", {MmsDataKind::floating_point, 32}}, {"FLOAT64", {MmsDataKind::floating_point, 64}},
            {"Dbpos", {MmsDataKind::bit_string, 2}},       {"Tcmd", {MmsDataKind::bit_string, 2}},
            {"Check", {MmsDataKind::bit_string, 2}},       {"Quality", {MmsDataKind::bit_string, 13}},
            {"TrgOps", {MmsDataKind::bit_string, 6}},      {"OptFlds", {MmsDataKind::bit_string, 10}},
            {"Timestamp", {MmsDataKind::utc_time, 0}},     {"EntryTime", {MmsDataKind::binary_time, 1}},
            {"VisString32", {MmsDataKind::visible_string, -32}}, {"VisString64", {MmsDataKind::visible_string, -64}},
            {"VisString65", {MmsDataKind::visible_string, -65}}, {"VisString129", {MmsDataKind::visible_string, -129}},
            {"VisString255", {MmsDataKind::visible_string, -255}}, {"ObjRef", {MmsDataKind::visible_string, -129}},
            {"Unicode255", {MmsDataKind::mms_string, -255}}, {"Octet64", {MmsDataKind::octet_string, -64}},
            {"EntryID", {MmsDataKind::octet_string, 8}}};
        // A basic type not in the table is reported as a visible string of up to 255 characters,
        // so the attribute still gets a type.
        auto it = BASIC.find(b_type);
        MmsTypeSpec spec = it == BASIC.end() ? simple(MmsDataKind::visible_string, -255)
                                             : simple(it->second.first, it->second.second);
        // The IEEE 754 exponent widths: 8 bits for a 32-bit value, 11 for a 64-bit one.
        if (spec.kind == MmsDataKind::floating_point) spec.exponent_width = spec.size == 32 ? 8 : 11;
        return spec;
    }

    // The free function of the same name is declared after this class, so the methods above need
    // this member.
    static MmsTypeSpec simple(MmsDataKind kind, std::int32_t size = 0) {
        MmsTypeSpec t;
        t.kind = kind;
        t.size = size;
        return t;
    }

    const scl::Iec61850Config& doc_;
    // Keyed by type id. The nodes are light handles that own nothing; the document holds the data.
    std::map<std::string, pugi::xml_node> by_id_;
};

// Size stays 0 for kinds that are given no width, such as boolean.
MmsTypeSpec simple(MmsDataKind kind, std::int32_t size = 0) {
    MmsTypeSpec t;
    t.kind = kind;
    t.size = size;
    return t;
}

// Empty, non-numeric and overflowing text all give 0. Parsing stops at the first character that is
// not a digit of the base, so "12ab" in base 10 gives 12.
std::uint64_t parse_number(const std::string& text, int base) {
    try {
        return text.empty() ? 0 : std::stoull(text, nullptr, base);
    } catch (const std::exception&) {
        return 0;
    }
}

// Steps three characters at a time, two digits and one separator of any kind: "01-0C-CD" is read
// at 0, 3 and 6 and gives three octets. Longer text is cut at six octets, shorter text gives
// fewer, and an unreadable pair becomes a zero octet.
std::string mac_octets(const std::string& text) {
    std::string octets;
    for (std::size_t i = 0; i < text.size() && octets.size() < 6; i += 3)
        octets += static_cast<char>(parse_number(text.substr(i, 2), 16));
    return octets;
}

/// The GSE of a control block in the IED's ConnectedAP, with its address parameters.
struct GseAddress {
    // Keyed by the type attribute of each P element, with the text still unparsed.
    std::map<std::string, std::string> params;
    std::string min_time, max_time;
};

// The first GSE matching IED, logical device and control block wins. Without a match the result is
// empty, which gocb_value turns into zeros and an empty MAC address.
GseAddress find_gse(const scl::Iec61850Config& doc, const std::string& ied, const std::string& ld_inst,
                    const std::string& cb_name) {
    GseAddress gse;
    for (pugi::xml_node ap : doc.find_all(doc.root(), "ConnectedAP")) {
        if (attr(ap, "iedName") != ied) continue;
        for (pugi::xml_node g : doc.children(ap, "GSE")) {
            if (attr(g, "ldInst") != ld_inst || attr(g, "cbName") != cb_name) continue;
            for (pugi::xml_node p : doc.children(doc.child(g, "Address"), "P")) gse.params[attr(p, "type")] = p.text().get();
            gse.min_time = doc.child(g, "MinTime").text().get();
            gse.max_time = doc.child(g, "MaxTime").text().get();
            return gse;
        }
    }
    return gse;
}

MmsData gocb_value(const scl::Iec61850Config& doc, pugi::xml_node control, const std::string& domain,
                   const std::string& ied, const std::string& ld_inst) {
    GseAddress gse = find_gse(doc, ied, ld_inst, attr(control, "name"));
    // The block's name stands in only when appID is absent; an appID that is present but empty is
    // kept as it is.
    const std::string go_id = control.attribute("appID") ? attr(control, "appID") : attr(control, "name");
    // VLAN-ID and APPID are read as hexadecimal, the priority as decimal: a VLAN-ID of "010"
    // becomes 16. Looking up a missing parameter yields an empty text and thus 0.
    MmsData address = MmsData::make_structure(
        {MmsData::make_text(MmsDataKind::octet_string, mac_octets(gse.params["MAC-Address"])),
         MmsData::make_unsigned(parse_number(gse.params["VLAN-PRIORITY"], 10)),
         MmsData::make_unsigned(parse_number(gse.params["VLAN-ID"], 16)),
         MmsData::make_unsigned(parse_number(gse.params["APPID"], 16))});
    const std::string dataset = attr(control, "datSet");
    // The order must equal the components of gocb_type, because a component is later fetched by
    // its index there.
    return MmsData::make_structure(
        {MmsData::make_boolean(false), MmsData::make_text(MmsDataKind::visible_string, go_id),
         MmsData::make_text(MmsDataKind::visible_string, dataset.empty() ? "" : domain + "/LLN0$" + dataset),
         MmsData::make_unsigned(parse_number(attr(control, "confRev"), 10)), MmsData::make_boolean(false), address,
         MmsData::make_unsigned(parse_number(gse.min_time, 10)), MmsData::make_unsigned(parse_number(gse.max_time, 10)),
         MmsData::make_boolean(false)});
}

// Prefix and instance may be empty, which leaves just the class, as with LLN0.
std::string ln_name(pugi::xml_node ln) { return attr(ln, "prefix") + attr(ln, "lnClass") + attr(ln, "inst"); }

}  // namespace

// The pointer refers into domains and is valid only until that vector changes or the model goes
// away. An unknown name gives null.
const SimMmsDomain* SimMmsModel::find(const std::string& domain) const {
    for (const SimMmsDomain& d : domains)
        if (d.name == domain) return &d;
    return nullptr;
}

// Built on the first call and shared from then on, so callers may keep references and pointers to
// it.
const MmsTypeSpec& gocb_type() {
    static const MmsTypeSpec type = [] {
        MmsTypeSpec address;
        address.kind = MmsDataKind::structure;
        address.components = {{"Addr", simple(MmsDataKind::octet_string, 6)},
                              {"PRIORITY", simple(MmsDataKind::unsigned_integer, 8)},
                              {"VID", simple(MmsDataKind::unsigned_integer, 16)},
                              {"APPID", simple(MmsDataKind::unsigned_integer, 16)}};
        MmsTypeSpec t;
        t.kind = MmsDataKind::structure;
        t.components = {{"GoEna", simple(MmsDataKind::boolean)},
                        {"GoID", simple(MmsDataKind::visible_string, -129)},
                        {"DatSet", simple(MmsDataKind::visible_string, -129)},
                        {"ConfRev", simple(MmsDataKind::unsigned_integer, 32)},
                        {"NdsCom", simple(MmsDataKind::boolean)},
                        {"DstAddress", address},
                        {"MinTime", simple(MmsDataKind::unsigned_integer, 32)},
                        {"MaxTime", simple(MmsDataKind::unsigned_integer, 32)},
                        {"FixedOffs", simple(MmsDataKind::boolean)}};
        return t;
    }();
    return type;
}

SimMmsModel load_sim_mms_model(const std::filesystem::path& cid) {
    auto doc = scl::Iec61850Config::from_file(cid);
    SimMmsModel model;
    pugi::xml_node ied = doc->get_local_ied();
    model.ied_name = attr(ied, "name");
    TypeIndex types(*doc);
    for (pugi::xml_node ld : doc->find_all(ied, "LDevice")) {
        const std::string inst = attr(ld, "inst");
        SimMmsDomain domain;
        // IED name BAY1 and instance LD0 give the domain BAY1LD0.
        domain.name = model.ied_name + inst;
        std::set<std::string> names, lists;
        for (pugi::xml_node ln : doc->iter_ln_nodes(ld)) {
            const std::string name = ln_name(ln);
            names.insert(name);
            types.expand_ln(names, name, attr(ln, "lnType"));
            domain.ln_types[name] = types.ln_type_spec(attr(ln, "lnType"));
            for (pugi::xml_node ds : doc->children(ln, "DataSet")) {
                const std::string item = name + "$" + attr(ds, "name");
                lists.insert(item);
                // Creates the entry even when no FCDA follows, so an empty dataset can still be
                // found.
                auto& members = domain.datasets[item];
                for (pugi::xml_node f : doc->children(ds, "FCDA")) {
                    // A member may live in another logical device than its dataset; without ldInst
                    // it belongs to the current one.
                    std::string ld_inst = f.attribute("ldInst") ? attr(f, "ldInst") : inst;
                    std::string member = attr(f, "prefix") + attr(f, "lnClass") + attr(f, "lnInst") + "$" +
                                         attr(f, "fc") + "$" + dollars(attr(f, "doName"));
                    // With daName stVal the member is XCBR1$ST$Pos$stVal; without it,
                    // XCBR1$ST$Pos, the whole data object under that FC.
                    if (!attr(f, "daName").empty()) member += "$" + dollars(attr(f, "daName"));
                    members.push_back({model.ied_name + ld_inst, member});
                }
            }
            for (pugi::xml_node control : doc->children(ln, "GSEControl")) {
                const std::string item = name + "$GO$" + attr(control, "name");
                names.insert(name + "$GO");
                names.insert(item);
                // The block's component names come from the type instead of the templates, one
                // level of nesting deep, for example LLN0$GO$gcb1$DstAddress$VID.
                for (const auto& c : gocb_type().components) {
                    names.insert(item + "$" + c.name);
                    for (const auto& sub : c.type.components) names.insert(item + "$" + c.name + "$" + sub.name);
                }
                domain.gocbs[item] = gocb_value(*doc, control, domain.name, model.ied_name, inst);
            }
        }
        // Copying from the sets keeps their byte-wise order, which lookups in these vectors depend
        // on.
        domain.variables.assign(names.begin(), names.end());
        domain.variable_lists.assign(lists.begin(), lists.end());
        model.domains.push_back(std::move(domain));
    }
    return model;
}

}  // namespace kvx::sim
