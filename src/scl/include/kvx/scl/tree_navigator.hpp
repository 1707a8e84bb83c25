#pragma once
// Parent and ancestor look-ups over the document. The tree keeps parent
// links, so each step is O(1).
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace kvx::scl {

class Iec61850Config;

class SclTreeNavigator {
public:
    explicit SclTreeNavigator(const Iec61850Config& config) : config_(config) {}

    /// The element under (or equal to) `root` whose children include `child`;
    /// null when `child` is `root` itself or not inside it.
    static pugi::xml_node find_parent(pugi::xml_node root, pugi::xml_node child);
    /// Nearest ancestor whose local name is LDevice, or null.
    pugi::xml_node get_parent_ldevice(pugi::xml_node element) const;
    /// `name` of the nearest ancestor whose local name is IED, or empty.
    std::string get_ied_name_for_element(pugi::xml_node element) const;
    /// LN0 of the first LDevice of the document whose inst is `ld_inst` (the
    /// `ldInst` of a record); later LDevices of the same inst are not tried.
    pugi::xml_node find_local_ln0_for_item(std::string_view ld_inst) const;

private:
    const Iec61850Config& config_;
};

/// Nearest ancestor (not the element itself) with the given local name.
pugi::xml_node nearest_ancestor(pugi::xml_node element, std::string_view local);

}  // namespace kvx::scl
