#include "kvx/scl/access_point_manager.hpp"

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

// True when the Address holds exactly the P elements of the layout, in its
// order, with these values and nothing else: a save then leaves it alone.
template <class Layout>
bool has_layout(pugi::xml_node address, const Layout& layout, const AddressMap& values) {
    auto type = std::begin(layout);
    for (pugi::xml_node c = address.first_child(); c; c = c.next_sibling()) {
        if (type == std::end(layout) || c.type() != pugi::node_element || local_name(c) != "P") return false;
        const pugi::xml_attribute a = c.first_attribute();
        if (!a || a.next_attribute() || std::string_view(a.name()) != "type" || *type != a.value()) return false;
        auto it = values.find(std::string(*type));
        const std::string_view want = it == values.end() ? std::string_view() : std::string_view(it->second);
        pugi::xml_node text = c.first_child();
        if (want.empty() ? static_cast<bool>(text)
                         : (!text || text.type() != pugi::node_pcdata || text.next_sibling() || want != text.value()))
            return false;
        ++type;
    }
    return type == std::end(layout);
}

}  // namespace

void AccessPointManager::normalize_communication_before_save() {
    auto rewrite = [&](pugi::xml_node owner, auto const& layout, bool gateway_default) {
        pugi::xml_node address = config_.values.ensure_address_element(owner);
        AddressMap map = SclValueHelper::address_map(address);
        if (gateway_default) {
            auto gw = map.find("IP-GATEWAY");
            if (gw == map.end() || gw->second.empty()) map["IP-GATEWAY"] = map["IP"];
        }
        if (has_layout(address, layout, map)) return;
        while (pugi::xml_node c = address.first_child()) config_.edits.detach(c);
        for (std::string_view type : layout) {
            pugi::xml_node p = config_.append_child(address, "P");
            p.append_attribute("type").set_value(std::string(type).c_str());
            auto it = map.find(type);
            if (it != map.end() && !it->second.empty()) p.text().set(it->second.c_str());
        }
    };
    // Access points and their GSEs live in the Communication section (a child
    // of the root); the IEDs that make up nearly all of a substation file are
    // not searched. Last first, and the GSEs looked up after the access
    // points are done: rewriting an Address drops whatever a damaged file
    // nested in it, and an access point or GSE met there is either done
    // already or gone.
    const auto in_communication = [&](std::string_view tag) {
        std::vector<pugi::xml_node> found;
        for (pugi::xml_node comm : config_.children(config_.root(), "Communication"))
            config_.for_each(comm, tag, [&](pugi::xml_node n) { found.push_back(n); });
        return found;
    };
    const auto in_reverse = [](std::vector<pugi::xml_node> owners, auto&& fn) {
        for (auto it = owners.rbegin(); it != owners.rend(); ++it) fn(*it);
    };
    in_reverse(in_communication("ConnectedAP"),
               [&](pugi::xml_node ap) { rewrite(ap, CONNECTED_AP_ADDRESS_ORDER, true); });
    in_reverse(in_communication("GSE"), [&](pugi::xml_node gse) { rewrite(gse, GSE_ADDRESS_ORDER, false); });
}

}  // namespace kvx::scl
