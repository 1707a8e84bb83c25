/*
 * Strips parts of a configuration's tree by detaching nodes through its edits object: inputs,
 * external references, other IEDs and their access points, and containers left empty. The passes
 * are independent, but emptied subnetworks go only if remove_empty_communication runs after the
 * access points are removed.
 */
#include "kvx/scl/scl_cleanup.hpp"

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

namespace {

// Text and comments do not count, so an element holding only these is treated as empty.
bool has_element_child(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return true;
    return false;
}

}  // namespace

void SclCleanup::remove_all_inputs() {
    for (pugi::xml_node inputs : config_.find_all(config_.root(), "Inputs")) {
        // Read before the detach, because the children left behind in this parent are sorted
        // afterwards.
        pugi::xml_node parent = inputs.parent();
        config_.edits.detach(inputs);
        if (config_.is(parent, "LN0") || config_.is(parent, "LN")) SclOrdering::sort_ln_children(config_.edits, parent);
    }
}

void SclCleanup::remove_all_extrefs() {
    for (pugi::xml_node ext : config_.find_all(config_.root(), "ExtRef")) config_.edits.detach(ext);
    for (pugi::xml_node inputs : config_.find_all(config_.root(), "Inputs"))
        if (!has_element_child(inputs)) config_.edits.detach(inputs);
}

void SclCleanup::remove_external_ieds(const std::string& local_name) {
    // A missing name attribute reads as an empty string, so such an IED is removed unless
    // local_name is empty as well.
    for (pugi::xml_node ied : config_.children(config_.root(), "IED"))
        if (local_name != ied.attribute("name").value()) config_.edits.detach(ied);
}

void SclCleanup::remove_external_connected_aps(const std::string& local_name) {
    for (pugi::xml_node ap : config_.find_all(config_.root(), "ConnectedAP"))
        if (local_name != ap.attribute("iedName").value()) config_.edits.detach(ap);
}

void SclCleanup::remove_empty_communication() {
    for (pugi::xml_node sub : config_.find_all(config_.root(), "SubNetwork"))
        if (!has_element_child(sub)) config_.edits.detach(sub);
    // Comes after the subnetwork pass, so a Communication whose last SubNetwork was just detached
    // is seen as empty.
    for (pugi::xml_node comm : config_.children(config_.root(), "Communication"))
        if (!has_element_child(comm)) config_.edits.detach(comm);
}

}  // namespace kvx::scl
