#include "kvx/scl/scl_cleanup.hpp"

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

namespace {

bool has_element_child(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return true;
    return false;
}

}  // namespace

void SclCleanup::remove_all_inputs() {
    for (pugi::xml_node inputs : config_.find_all(config_.root(), "Inputs")) {
        pugi::xml_node parent = inputs.parent();
        parent.remove_child(inputs);
        if (config_.is(parent, "LN0") || config_.is(parent, "LN")) SclOrdering::sort_ln_children(parent);
    }
}

void SclCleanup::remove_all_extrefs() {
    for (pugi::xml_node ext : config_.find_all(config_.root(), "ExtRef")) ext.parent().remove_child(ext);
    for (pugi::xml_node inputs : config_.find_all(config_.root(), "Inputs"))
        if (!has_element_child(inputs)) inputs.parent().remove_child(inputs);
}

void SclCleanup::remove_external_ieds(const std::string& local_name) {
    for (pugi::xml_node ied : config_.children(config_.root(), "IED"))
        if (local_name != ied.attribute("name").value()) config_.root().remove_child(ied);
}

void SclCleanup::remove_external_connected_aps(const std::string& local_name) {
    for (pugi::xml_node ap : config_.find_all(config_.root(), "ConnectedAP"))
        if (local_name != ap.attribute("iedName").value()) ap.parent().remove_child(ap);
}

void SclCleanup::remove_empty_communication() {
    for (pugi::xml_node sub : config_.find_all(config_.root(), "SubNetwork"))
        if (!has_element_child(sub)) sub.parent().remove_child(sub);
    for (pugi::xml_node comm : config_.children(config_.root(), "Communication"))
        if (!has_element_child(comm)) config_.root().remove_child(comm);
}

}  // namespace kvx::scl
