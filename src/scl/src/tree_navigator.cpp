/*
 * Answers questions about an element's surroundings by following parent links, and finds an LN0 by
 * searching the LDevices from the root.
 */
#include "kvx/scl/tree_navigator.hpp"

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

// The search starts at the parent, so an element never counts as its own ancestor.
pugi::xml_node nearest_ancestor(pugi::xml_node element, std::string_view local) {
    for (pugi::xml_node p = element.parent(); p && p.type() == pugi::node_element; p = p.parent())
        if (local_name(p) == local) return p;
    return {};
}

pugi::xml_node SclTreeNavigator::find_parent(pugi::xml_node root, pugi::xml_node child) {
    if (!root || !child || child == root) return {};
    // The parent is returned only once root is met on the way up; a node outside that subtree
    // gives null.
    for (pugi::xml_node p = child.parent(); p; p = p.parent())
        if (p == root) return child.parent();
    return {};
}

pugi::xml_node SclTreeNavigator::get_parent_ldevice(pugi::xml_node element) const {
    return nearest_ancestor(element, "LDevice");
}

std::string SclTreeNavigator::get_ied_name_for_element(pugi::xml_node element) const {
    return nearest_ancestor(element, "IED").attribute("name").value();
}

pugi::xml_node SclTreeNavigator::find_local_ln0_for_item(std::string_view ld_inst) const {
    pugi::xml_node found;
    config_.for_each(config_.root(), "LDevice", [&](pugi::xml_node ld) {
        // The first match is kept when several LDevices share an inst.
        if (!found && ld_inst == ld.attribute("inst").value()) found = ld;
    });
    return found ? config_.child(found, "LN0") : pugi::xml_node{};
}

}  // namespace kvx::scl
