#include "kvx/scl/access_point_manager.hpp"

#include <utility>
#include <vector>

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

namespace {

std::string attr(pugi::xml_node n, const char* name) { return n.attribute(name).value(); }

}  // namespace

std::vector<AccessPointRecord> AccessPointManager::get_access_points() const {
    std::vector<AccessPointRecord> out;
    const Iec61850Config& c = config_;
    c.for_each(c.root(), "SubNetwork", [&](pugi::xml_node sub) {
        for (pugi::xml_node ap : c.children(sub, "ConnectedAP")) {
            AccessPointRecord r{attr(sub, "name"), attr(ap, "apName"), attr(ap, "iedName"), ap, c.child(ap, "Address"), {}, {}};
            r.address = SclValueHelper::address_map(r.address_element);
            for (pugi::xml_node gse : c.children(ap, "GSE")) {
                GseRecord g{r.subnetwork, r.apName, r.iedName, attr(gse, "cbName"), attr(gse, "desc"), attr(gse, "ldInst"),
                            gse, c.child(gse, "Address"), {}, {}, {}};
                g.address = SclValueHelper::address_map(g.address_element);
                g.MinTime = c.child(gse, "MinTime").child_value();
                g.MaxTime = c.child(gse, "MaxTime").child_value();
                r.gse.push_back(std::move(g));
            }
            out.push_back(std::move(r));
        }
    });
    return out;
}

pugi::xml_node AccessPointManager::local_connected_ap() const {
    pugi::xml_node ied = config_.get_local_ied();
    if (!ied) return {};
    std::string name = ied.attribute("name").value();
    pugi::xml_node found;
    config_.for_each(config_.root(), "ConnectedAP", [&](pugi::xml_node ap) {
        if (!found && name == ap.attribute("iedName").value()) found = ap;
    });
    return found;
}

void AccessPointManager::rename_local_access_point(const std::string& new_name) {
    if (new_name.empty()) return;
    pugi::xml_node ap = local_connected_ap();
    if (!ap) return;
    auto step = config_.history.step("rename access point");
    config_.edits.set_attribute(ap, "apName", new_name);
    step.commit();
}

void AccessPointManager::set_local_access_point_ip(const std::string& ip_address) {
    if (ip_address.empty()) return;
    auto step = config_.history.step("change IP address");
    config_.values.set_address_value(local_connected_ap(), "IP", ip_address);
    step.commit();
}

namespace {

/// The P elements an Address is written with: type and value, in order.
using AddressLayout = std::vector<std::pair<std::string_view, std::string>>;

// True when the Address holds exactly the P elements of the layout, in its
// order, with these values (none where a value is empty) and nothing else: a
// save then leaves it alone.
bool has_layout(pugi::xml_node address, const AddressLayout& layout) {
    auto want = layout.begin();
    for (pugi::xml_node c = address.first_child(); c; c = c.next_sibling()) {
        if (want == layout.end() || c.type() != pugi::node_element || local_name(c) != "P") return false;
        const pugi::xml_attribute a = c.first_attribute();
        if (!a || a.next_attribute() || std::string_view(a.name()) != "type" || want->first != a.value()) return false;
        const std::string& value = want->second;
        pugi::xml_node text = c.first_child();
        if (value.empty() ? static_cast<bool>(text)
                          : (!text || text.type() != pugi::node_pcdata || text.next_sibling() || value != text.value()))
            return false;
        ++want;
    }
    return want == layout.end();
}

}  // namespace

void AccessPointManager::normalize_communication_before_save(SaveForm form) {
    // The device reads every P of its layouts, also those without a value;
    // the schema wants a value in each P and at least one P in an Address.
    const bool every_type = form == SaveForm::device;
    auto rewrite = [&](pugi::xml_node owner, auto const& types, bool gateway_default) {
        pugi::xml_node address = config_.child(owner, "Address");
        AddressMap map = SclValueHelper::address_map(address);
        if (gateway_default) {
            auto gw = map.find("IP-GATEWAY");
            if (gw == map.end() || gw->second.empty()) map["IP-GATEWAY"] = map["IP"];
        }
        AddressLayout layout;
        for (std::string_view type : types) {
            auto it = map.find(type);
            std::string value = it == map.end() ? std::string() : it->second;
            if (every_type || !value.empty()) layout.emplace_back(type, std::move(value));
        }
        if (layout.empty()) {
            if (address) config_.edits.detach(address);
            return;
        }
        if (!address) address = config_.values.ensure_address_element(owner);
        else if (has_layout(address, layout)) return;
        while (pugi::xml_node c = address.first_child()) config_.edits.detach(c);
        for (const auto& [type, value] : layout) {
            pugi::xml_node p = config_.append_child(address, "P");
            p.append_attribute("type").set_value(std::string(type).c_str());
            if (!value.empty()) p.text().set(value.c_str());
        }
    };
    // The local IED's access points sit in the SubNetworks of the
    // Communication section (a child of the root); the IEDs that make up
    // nearly all of a substation file are not searched.
    const std::string local = config_.get_ied_name();
    if (local.empty()) return;
    for (pugi::xml_node comm : config_.children(config_.root(), "Communication")) {
        for (pugi::xml_node sub : config_.children(comm, "SubNetwork")) {
            for (pugi::xml_node ap : config_.children(sub, "ConnectedAP")) {
                if (local != ap.attribute("iedName").value()) continue;
                rewrite(ap, CONNECTED_AP_ADDRESS_ORDER, true);
                for (pugi::xml_node gse : config_.children(ap, "GSE")) rewrite(gse, GSE_ADDRESS_ORDER, false);
            }
        }
    }
}

}  // namespace kvx::scl
