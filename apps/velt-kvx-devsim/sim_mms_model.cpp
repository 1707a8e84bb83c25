#include "sim_mms_model.hpp"

#include <algorithm>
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

std::string attr(pugi::xml_node n, const char* name) { return n.attribute(name).as_string(); }

std::string dollars(std::string dotted) {
    std::replace(dotted.begin(), dotted.end(), '.', '$');
    return dotted;
}

/// Adds LN$FC and every prefix of LN$FC$path.
void add_path(std::set<std::string>& names, const std::string& ln, const std::string& fc, const std::string& path) {
    std::string name = ln + "$" + fc;
    names.insert(name);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('$', start);
        names.insert(name + "$" + path.substr(0, end));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

class TypeIndex {
public:
    TypeIndex(const scl::Iec61850Config& doc) : doc_(doc) {
        pugi::xml_node templates = doc.datatype_templates();
        if (!templates) return;
        for (pugi::xml_node t : templates.children()) {
            std::string_view kind = scl::local_name(t);
            if (kind == "LNodeType" || kind == "DOType" || kind == "DAType") by_id_[attr(t, "id")] = t;
        }
    }
    pugi::xml_node get(const std::string& id) const {
        auto it = by_id_.find(id);
        return it == by_id_.end() ? pugi::xml_node() : it->second;
    }

    /// Every attribute of the LN's type under its FC, as MMS names.
    void expand_ln(std::set<std::string>& names, const std::string& ln, const std::string& ln_type) const {
        pugi::xml_node type = get(ln_type);
        if (!type) return;
        struct Step {
            pugi::xml_node type;  // DOType or DAType
            std::string path;
            std::string fc;       // set inside a data attribute
            int depth;
        };
        std::vector<Step> todo;
        for (pugi::xml_node d : doc_.children(type, "DO")) todo.push_back({get(attr(d, "type")), attr(d, "name"), "", 1});
        while (!todo.empty()) {
            Step s = todo.back();
            todo.pop_back();
            if (!s.type || s.depth > MAX_TYPE_DEPTH) continue;
            for (pugi::xml_node c : s.type.children()) {
                std::string_view kind = scl::local_name(c);
                std::string path = s.path + "$" + attr(c, "name");
                if (kind == "SDO") {
                    todo.push_back({get(attr(c, "type")), path, "", s.depth + 1});
                } else if (kind == "DA" || kind == "BDA") {
                    std::string fc = kind == "DA" ? attr(c, "fc") : s.fc;
                    if (fc.empty()) continue;
                    add_path(names, ln, fc, path);
                    if (attr(c, "bType") == "Struct") todo.push_back({get(attr(c, "type")), path, fc, s.depth + 1});
                }
            }
        }
    }

private:
    const scl::Iec61850Config& doc_;
    std::map<std::string, pugi::xml_node> by_id_;
};

MmsTypeSpec simple(MmsDataKind kind, std::int32_t size = 0) {
    MmsTypeSpec t;
    t.kind = kind;
    t.size = size;
    return t;
}

std::uint64_t parse_number(const std::string& text, int base) {
    try {
        return text.empty() ? 0 : std::stoull(text, nullptr, base);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string mac_octets(const std::string& text) {
    std::string octets;
    for (std::size_t i = 0; i < text.size() && octets.size() < 6; i += 3)
        octets += static_cast<char>(parse_number(text.substr(i, 2), 16));
    return octets;
}

/// The GSE of a control block in the IED's ConnectedAP, with its address parameters.
struct GseAddress {
    std::map<std::string, std::string> params;
    std::string min_time, max_time;
};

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
    const std::string go_id = control.attribute("appID") ? attr(control, "appID") : attr(control, "name");
    MmsData address = MmsData::make_structure(
        {MmsData::make_text(MmsDataKind::octet_string, mac_octets(gse.params["MAC-Address"])),
         MmsData::make_unsigned(parse_number(gse.params["VLAN-PRIORITY"], 10)),
         MmsData::make_unsigned(parse_number(gse.params["VLAN-ID"], 16)),
         MmsData::make_unsigned(parse_number(gse.params["APPID"], 16))});
    const std::string dataset = attr(control, "datSet");
    return MmsData::make_structure(
        {MmsData::make_boolean(false), MmsData::make_text(MmsDataKind::visible_string, go_id),
         MmsData::make_text(MmsDataKind::visible_string, dataset.empty() ? "" : domain + "/LLN0$" + dataset),
         MmsData::make_unsigned(parse_number(attr(control, "confRev"), 10)), MmsData::make_boolean(false), address,
         MmsData::make_unsigned(parse_number(gse.min_time, 10)), MmsData::make_unsigned(parse_number(gse.max_time, 10)),
         MmsData::make_boolean(false)});
}

std::string ln_name(pugi::xml_node ln) { return attr(ln, "prefix") + attr(ln, "lnClass") + attr(ln, "inst"); }

}  // namespace

const SimMmsDomain* SimMmsModel::find(const std::string& domain) const {
    for (const SimMmsDomain& d : domains)
        if (d.name == domain) return &d;
    return nullptr;
}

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
        domain.name = model.ied_name + inst;
        std::set<std::string> names, lists;
        for (pugi::xml_node ln : doc->iter_ln_nodes(ld)) {
            const std::string name = ln_name(ln);
            names.insert(name);
            types.expand_ln(names, name, attr(ln, "lnType"));
            for (pugi::xml_node ds : doc->children(ln, "DataSet")) {
                const std::string item = name + "$" + attr(ds, "name");
                lists.insert(item);
                auto& members = domain.datasets[item];
                for (pugi::xml_node f : doc->children(ds, "FCDA")) {
                    std::string ld_inst = f.attribute("ldInst") ? attr(f, "ldInst") : inst;
                    std::string member = attr(f, "prefix") + attr(f, "lnClass") + attr(f, "lnInst") + "$" +
                                         attr(f, "fc") + "$" + dollars(attr(f, "doName"));
                    if (!attr(f, "daName").empty()) member += "$" + dollars(attr(f, "daName"));
                    members.push_back({model.ied_name + ld_inst, member});
                }
            }
            for (pugi::xml_node control : doc->children(ln, "GSEControl")) {
                const std::string item = name + "$GO$" + attr(control, "name");
                names.insert(name + "$GO");
                names.insert(item);
                for (const auto& c : gocb_type().components) {
                    names.insert(item + "$" + c.name);
                    for (const auto& sub : c.type.components) names.insert(item + "$" + c.name + "$" + sub.name);
                }
                domain.gocbs[item] = gocb_value(*doc, control, domain.name, model.ied_name, inst);
            }
        }
        domain.variables.assign(names.begin(), names.end());
        domain.variable_lists.assign(lists.begin(), lists.end());
        model.domains.push_back(std::move(domain));
    }
    return model;
}

}  // namespace kvx::sim
