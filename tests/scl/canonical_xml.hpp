#pragma once
// What an element means as XML, written as text that two files share exactly
// when they mean the same: names by namespace and local name (whatever the
// prefix), attributes sorted and without namespace declarations, text
// without the layout between elements, children in order.
#include <pugixml.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl::test {

inline std::string canonical_xml(const Iec61850Config& doc, pugi::xml_node e) {
    const NamespaceContext& names = doc.namespaces();
    const auto qualified = [&](std::string_view name, bool element) {
        const std::string_view prefix = name_prefix(name);
        if (!element && prefix.empty()) return std::string(name);  // no namespace
        return "{" + std::string(names.resolve(e, prefix)) + "}" + std::string(local_name(name));
    };
    std::string out = qualified(e.name(), true);
    std::vector<std::pair<std::string, std::string>> attributes;
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
        if (!is_namespace_declaration(a.name())) attributes.emplace_back(qualified(a.name(), false), a.value());
    std::sort(attributes.begin(), attributes.end());
    out += "[";
    for (const auto& [name, value] : attributes) out += " " + name + "=\"" + value + "\"";
    out += " ](";
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            out += canonical_xml(doc, c);
        } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            const std::string_view text = c.value();
            if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) out += "'" + std::string(text) + "'";
        }
    }
    return out + ")";
}

}  // namespace kvx::scl::test
