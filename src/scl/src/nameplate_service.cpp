/*
 * Reads and edits the identity data of a configuration: the nameplate values under NamPlt DOIs,
 * the MAC address and name of the local IED, and the list under Services. The read methods walk
 * the document and return copies, with empty text for values that are absent. Apart from
 * apply_download_device_identity, the edit methods check their conditions before they open a
 * history step, so a false result leaves no step behind.
 */
#include "kvx/scl/nameplate_service.hpp"

#include <array>

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

namespace {

// Changes ASCII letters only and ignores the locale; the bytes of other UTF-8 characters pass
// through unchanged.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

/// First three dot-separated parts of a version (2.3.1.15 gives 2.3.1).
std::string first_three_parts(std::string_view version) {
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        pos = version.find('.', pos);
        if (pos == std::string_view::npos) return std::string(version);
        if (i < 2) ++pos;
    }
    return std::string(version.substr(0, pos));
}

/// The DAI of that name under a DOI, or null.
pugi::xml_node dai_named(const Iec61850Config& c, pugi::xml_node doi, std::string_view name) {
    for (pugi::xml_node d : c.children(doi, "DAI"))
        if (name == d.attribute("name").value()) return d;
    return {};
}

bool is_namplt(pugi::xml_node doi) { return std::string_view(doi.attribute("name").value()) == "NamPlt"; }

}  // namespace

std::string NameplateService::get_config_revision() const {
    // The first NamPlt with a configRev decides: the walk ends there, and
    // passes over the type definitions, which hold no DOI.
    std::string rev;
    walk_tree(config_.root(), [&](pugi::xml_node n) {
        if (config_.is(n, "DataTypeTemplates")) return Walk::over;
        if (!config_.is(n, "DOI")) return Walk::into;
        if (!is_namplt(n)) return Walk::over;
        pugi::xml_node dai = dai_named(config_, n, "configRev");
        // A NamPlt without configRev lets the search go on, whereas one whose configRev is present
        // but blank ends it with an empty result.
        if (!dai) return Walk::over;
        rev = trim_copy(config_.child(dai, "Val").child_value());
        return Walk::stop;
    });
    return rev;
}

std::string NameplateService::get_local_vendor() const {
    std::string vendor;
    config_.for_each(config_.get_local_ied(), "DOI", [&](pugi::xml_node doi) {
        // The callback has no way to end the walk, so once a vendor is found the remaining DOIs
        // are passed over here. A blank vendor does not count, and the search goes on.
        if (!vendor.empty() || !is_namplt(doi)) return;
        for (pugi::xml_node dai : config_.children(doi, "DAI")) {
            if (std::string_view(dai.attribute("name").value()) != "vendor") continue;
            std::string v = trim_copy(config_.child(dai, "Val").child_value());
            if (!v.empty()) {
                vendor = v;
                return;
            }
        }
    });
    return vendor;
}

bool NameplateService::is_velt_device() const { return upper(trim_copy(get_local_vendor())) == upper(std::string(VELT_VENDOR)); }

pugi::xml_node NameplateService::find_ln_by_name(std::string_view target_name) const {
    // LN0 elements of the whole document are tried before LN elements, so an LN0 with this name
    // wins wherever it stands. The search starts at the root and is not limited to the local IED.
    for (const char* tag : {"LN0", "LN"}) {
        pugi::xml_node found;
        config_.for_each(config_.root(), tag, [&](pugi::xml_node ln) {
            if (!found && SclReferenceBuilder::ln_display_name(ln) == target_name) found = ln;
        });
        if (found) return found;
    }
    return {};
}

bool NameplateService::ensure_mmsdirect_dataset_for_velt() {
    if (!is_velt_device()) return false;
    pugi::xml_node ln = find_ln_by_name(MMSDIRECT_LN);
    if (!ln) return false;
    // Only the existing name is upper-cased, so the comparison ignores its case as long as
    // MMSDIRECT_DATASET itself is in upper case.
    for (pugi::xml_node ds : config_.children(ln, "DataSet"))
        if (upper(ds.attribute("name").value()) == MMSDIRECT_DATASET) return false;
    // Insert after the last DataSet that precedes the first control block,
    // Inputs or DOI (at the front when no DataSet comes before it).
    pugi::xml_node before = ln.first_child();
    for (pugi::xml_node c = ln.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        std::string_view local = local_name(c);
        if (local == "ReportControl" || local == "LogControl" || local == "Inputs" || local == "GSEControl" ||
            local == "SampledValueControl" || local == "DOI")
            break;
        if (local == "DataSet") before = c.next_sibling();
    }
    auto step = config_.history.step("add MMSDIRECT dataset");
    pugi::xml_node ds = config_.insert_child_before(ln, "DataSet", before);
    ds.append_attribute("name").set_value(std::string(MMSDIRECT_DATASET).c_str());
    SclOrdering::sort_ln_children(config_.edits, ln);
    step.commit();
    return true;
}

// Adds a NamPlt DOI to the first logical node whose type defines one, with configRev taken from
// the device version. It returns false without touching the document when the version is empty,
// there is no local IED, that IED already has a nameplate, or none of its node types has a NamPlt.
bool NameplateService::migrate_namplt_from_device_version(std::string_view device_version) {
    if (device_version.empty()) return false;
    const std::string revision = first_three_parts(device_version);
    pugi::xml_node ied = config_.get_local_ied();
    if (!ied) return false;
    // LN0 nodes come first in the list, so they are preferred as the place for the nameplate.
    std::vector<pugi::xml_node> nodes = config_.find_all(ied, "LN0");
    for (pugi::xml_node ln : config_.find_all(ied, "LN")) nodes.push_back(ln);

    pugi::xml_node target;
    for (pugi::xml_node ln : nodes) {
        for (pugi::xml_node doi : config_.children(ln, "DOI"))
            if (is_namplt(doi)) return false;  // an existing nameplate is never rewritten
    }
    const TypeIndex& index = config_.types.type_index();
    for (pugi::xml_node ln : nodes) {
        // A logical node whose lnType is not in the index cannot be checked for a NamPlt DO, so it
        // is passed over.
        auto it = index.lntype.find(std::string_view(ln.attribute("lnType").value()));
        if (it == index.lntype.end()) continue;
        for (pugi::xml_node d : config_.children(it->second, "DO"))
            if (std::string_view(d.attribute("name").value()) == "NamPlt") target = ln;
        if (target) break;
    }
    if (!target) return false;

    auto step = config_.history.step("update nameplate");
    pugi::xml_node last_doi;
    for (pugi::xml_node doi : config_.children(target, "DOI")) last_doi = doi;
    pugi::xml_node doi = last_doi ? config_.edits.insert_element_after(target, config_._q("DOI"), last_doi)
                                  : config_.append_child(target, "DOI");
    doi.append_attribute("desc").set_value("Logical Node name plate");
    doi.append_attribute("name").set_value("NamPlt");
    SclOrdering::sort_ln_children(config_.edits, target);

    const std::array<std::pair<const char*, std::string>, 5> values = {{{"vendor", std::string(VELT_VENDOR)},
                                                                        {"swRev", "1.0.0"},
                                                                        {"configRev", revision},
                                                                        {"d", "VELT upd"},
                                                                        {"ldNs", "IEC 61850-7-4:2007B"}}};
    for (const auto& [name, value] : values) {
        pugi::xml_node dai = dai_named(config_, doi, name);
        if (!dai) {
            dai = config_.append_child(doi, "DAI");
            dai.append_attribute("name").set_value(name);
        }
        pugi::xml_node val = config_.child(dai, "Val");
        if (!val) val = config_.append_child(dai, "Val");
        config_.edits.set_text(val, value);
    }
    step.commit();
    return true;
}

bool NameplateService::has_template_ied_name() const {
    pugi::xml_node ied = config_.get_local_ied();
    return ied && upper(trim_copy(ied.attribute("name").value())) == "TEMPLATE";
}

// Compares the address as plain text, so the same MAC with other separators or letter case counts
// as a change. An equal or empty address, or a missing connected access point, returns false.
bool NameplateService::set_local_access_point_mac(const std::string& mac_address) {
    if (mac_address.empty()) return false;
    pugi::xml_node ap = config_.access_points.local_connected_ap();
    if (!ap) return false;
    AddressMap map = SclValueHelper::address_map(config_.child(ap, "Address"));
    auto it = map.find("MAC-Address");
    if (it != map.end() && it->second == mac_address) return false;
    auto step = config_.history.step("change MAC address");
    config_.values.set_address_value(ap, "MAC-Address", mac_address);
    step.commit();
    return true;
}

bool NameplateService::apply_download_device_identity(const std::string& ip_address, const std::string& mac_address) {
    bool changed = false;
    auto step = config_.history.step("apply device identity");
    // A non-empty IP address is reported as a change even if it equals the current one; the MAC
    // below counts only if its text differs.
    if (!ip_address.empty()) {
        config_.access_points.set_local_access_point_ip(ip_address);
        changed = true;
    }
    if (!mac_address.empty() && set_local_access_point_mac(mac_address)) changed = true;
    // Only an IED still called TEMPLATE, in whatever letter case, is renamed after the device;
    // other names are kept.
    if (has_template_ied_name() && !mac_address.empty()) {
        std::string digits;
        for (char c : mac_address)
            if (c != '-' && c != ':') digits += c;
        digits = upper(trim_copy(digits));
        // The last four digits make the name: 00-1a-2b-3c-4d-5e becomes 001A2B3C4D5E and then
        // DEV4D5E. With fewer than four the template name stays.
        if (digits.size() >= 4) {
            config_.rename_local_ied("DEV" + digits.substr(digits.size() - 4));
            changed = true;
        }
    }
    step.commit();
    return changed;
}

NameplateInfo NameplateService::get_nameplate_info() const {
    NameplateInfo info;
    pugi::xml_node namplt;
    config_.for_each(config_.get_local_ied(), "DOI", [&](pugi::xml_node doi) {
        // The first NamPlt in the walk supplies the values; later ones are ignored.
        if (!namplt && is_namplt(doi)) namplt = doi;
    });
    for (pugi::xml_node dai : config_.children(namplt, "DAI")) {
        std::string_view name = dai.attribute("name").value();
        pugi::xml_node val = config_.child(dai, "Val");
        if (!val || std::string_view(val.child_value()).empty()) continue;
        std::string text = trim_copy(val.child_value());
        if (name == "vendor") info.vendor = text;
        else if (name == "swRev") info.swRev = text;
        else if (name == "configRev") info.configRev = text;
        else if (name == "d") info.d = text;
        else if (name == "ldNs") info.ldNs = text;
    }
    return info;
}

LocalIedInfo NameplateService::get_local_ied_info() const {
    pugi::xml_node ied = config_.get_local_ied();
    // pugixml gives empty text for attributes of a null node, so without a local IED all four
    // fields are empty.
    return {ied.attribute("name").value(), ied.attribute("desc").value(), ied.attribute("manufacturer").value(),
            ied.attribute("type").value()};
}

std::vector<ServiceInfo> NameplateService::get_supported_services_info() const {
    auto attrs_of = [](pugi::xml_node n) {
        AttributeList out;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) out.emplace_back(a.name(), a.value());
        return out;
    };
    std::vector<ServiceInfo> out;
    pugi::xml_node services = config_.find_first(config_.root(), "Services");
    // With no Services element the node is null and the loop does not run, so the list is empty.
    // Below each service only its direct child elements are read.
    for (pugi::xml_node s = services.first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element) continue;
        ServiceInfo info{std::string(local_name(s)), attrs_of(s), {}};
        for (pugi::xml_node c = s.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                info.children.push_back({std::string(local_name(c)), attrs_of(c), trim_copy(c.child_value())});
        out.push_back(std::move(info));
    }
    return out;
}

}  // namespace kvx::scl
