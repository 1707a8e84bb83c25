/*
 * Reads and writes the P entries of an Address element and the text of named child elements. The
 * setters create what is missing and do nothing for a null parent; changes to the text of existing
 * elements go through `config_.edits`.
 */
#include "kvx/scl/value_helper.hpp"

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

AddressMap SclValueHelper::address_map(pugi::xml_node address_element) {
    AddressMap out;
    for (pugi::xml_node c = address_element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || !local_name(c).ends_with("P")) continue;
        // If a type occurs twice, the later entry replaces the earlier one.
        out.insert_or_assign(c.attribute("type").value(), c.child_value());
    }
    return out;
}

pugi::xml_node SclValueHelper::ensure_address_element(pugi::xml_node parent) const {
    if (pugi::xml_node a = config_.child(parent, "Address")) return a;
    // The schema puts the Address of a ConnectedAP or GSE right after the
    // element's Text and Private.
    pugi::xml_node before = parent.first_child();
    // Comments and other nodes that are not elements are passed over too. `before` ends at the
    // first element that is neither Text nor Private, or null if there is none.
    while (before && (before.type() != pugi::node_element || config_.is(before, "Text") || config_.is(before, "Private")))
        before = before.next_sibling();
    return config_.insert_child_before(parent, "Address", before);
}

void SclValueHelper::set_address_value(pugi::xml_node parent, std::string_view key, std::string_view value) const {
    if (!parent) return;
    pugi::xml_node address = ensure_address_element(parent);
    std::string v(value);
    for (pugi::xml_node p = address.first_child(); p; p = p.next_sibling()) {
        if (config_.is(p, "P") && key == p.attribute("type").value()) {
            config_.edits.set_text(p, v);
            return;
        }
    }
    // No entry has this key yet, so a new P is added at the end and those already there keep their
    // order.
    pugi::xml_node p = config_.append_child(address, "P");
    p.append_attribute("type").set_value(std::string(key).c_str());
    p.text().set(v.c_str());
}

// A missing child reads as an empty string, just like an empty one, because pugixml gives "" for a
// null node.
std::string SclValueHelper::get_child_text(pugi::xml_node parent, std::string_view tag) const {
    return config_.child(parent, tag).child_value();
}

void SclValueHelper::set_child_text(pugi::xml_node parent, std::string_view tag, std::string_view value) const {
    if (!parent) return;
    pugi::xml_node c = config_.child(parent, tag);
    if (!c) c = config_.append_child(parent, tag);
    config_.edits.set_text(c, value);
}

}  // namespace kvx::scl
