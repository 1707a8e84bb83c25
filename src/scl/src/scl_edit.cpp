/*
 * Edits SCL trees on behalf of a configuration: it places new elements by position, puts
 * attributes into a wanted order, and copies subtrees between configurations. A copy taken from a
 * source with another namespace or prefix has its element names rewritten to suit the target.
 */
#include "kvx/scl/scl_edit.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/scl_xml.hpp"

namespace kvx::scl {

pugi::xml_node insert_element_at(const Iec61850Config& config, pugi::xml_node parent, std::size_t index,
                                 std::string_view tag) {
    // The index counts elements only. With the children text, A, comment, B, index 1 inserts
    // before B, and an index of 2 or more appends.
    std::size_t i = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (i++ == index) return config.insert_child_before(parent, tag, c);
    }
    return config.append_child(parent, tag);
}

void reorder_attributes(const Iec61850Config& config, pugi::xml_node element,
                        std::initializer_list<std::string_view> order) {
    std::vector<std::pair<std::string, std::string>> attrs;
    for (pugi::xml_attribute a : element.attributes()) attrs.emplace_back(a.name(), a.value());
    // Listed names rank by their place in order; the others share the rank after the last and keep
    // their relative order. With the order name, desc, the attributes x, desc, name, y become
    // name, desc, x, y.
    std::stable_sort(attrs.begin(), attrs.end(), [&](const auto& a, const auto& b) {
        auto rank = [&](const std::string& n) {
            auto it = std::find(order.begin(), order.end(), n);
            return it == order.end() ? order.size() : static_cast<std::size_t>(it - order.begin());
        };
        return rank(a.first) < rank(b.first);
    });
    std::size_t i = 0;
    pugi::xml_attribute a = element.first_attribute();
    while (a && i < attrs.size() && attrs[i].first == a.name()) {
        a = a.next_attribute();
        ++i;
    }
    // The names already stand in the wanted order, so the element is left without a single edit.
    if (i == attrs.size()) return;
    while (pugi::xml_attribute last = element.last_attribute()) config.edits.remove_attribute(element, last);
    for (const auto& [n, v] : attrs) config.edits.set_attribute(element, n, v);
}

}  // namespace kvx::scl

namespace kvx::scl {

namespace {
// Walks both trees in step, which works only while t has the same shape as s. Namespaces are
// looked up on the source node; foreign elements keep their names, but their children are still
// visited.
void adopt_names(const Iec61850Config& source, pugi::xml_node s, const Iec61850Config& target, pugi::xml_node t) {
    for (; s && t; s = s.next_sibling(), t = t.next_sibling()) {
        if (s.type() != pugi::node_element) continue;
        if (source.namespaces().element_ns(s) == source._ns()) t.set_name(target._q(local_name(s)).c_str());
        adopt_names(source, s.first_child(), target, t.first_child());
    }
}
}  // namespace

pugi::xml_node append_adopted_copy(const Iec61850Config& source, pugi::xml_node src, const Iec61850Config& target,
                                   pugi::xml_node parent) {
    pugi::xml_node copy = target.edits.insert_copy(parent, src);
    // Renaming is skipped only if the namespace, the root prefix and the prefix of src itself all
    // agree. The last test catches an element written with a different prefix from its own root.
    if (source._ns() != target._ns() || source.namespaces().root_prefix() != target.namespaces().root_prefix() ||
        name_prefix(src.name()) != target.namespaces().root_prefix())
        adopt_names(source, src, target, copy);
    return copy;
}

}  // namespace kvx::scl
