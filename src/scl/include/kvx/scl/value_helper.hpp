#pragma once
// Access to Address/P values and to the text of simple child elements.
#include <pugixml.hpp>

#include <map>
#include <string>
#include <string_view>

namespace kvx::scl {

class Iec61850Config;

/// P `type` -> text of an Address element.
using AddressMap = std::map<std::string, std::string, std::less<>>;

class SclValueHelper {
public:
    explicit SclValueHelper(const Iec61850Config& config) : config_(config) {}

    /// Every child whose local name ends in "P": its `type` -> its text; a
    /// later P of the same type wins. A null element gives an empty map.
    static AddressMap address_map(pugi::xml_node address_element);
    /// The direct Address child, appended as the last child when absent.
    pugi::xml_node ensure_address_element(pugi::xml_node parent) const;
    /// Sets the text of the P of that type, appending the P when absent. A
    /// null parent is left alone.
    void set_address_value(pugi::xml_node parent, std::string_view key, std::string_view value) const;
    std::string get_child_text(pugi::xml_node parent, std::string_view tag) const;
    void set_child_text(pugi::xml_node parent, std::string_view tag, std::string_view value) const;

private:
    const Iec61850Config& config_;
};

}  // namespace kvx::scl
