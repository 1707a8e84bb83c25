#pragma once
// Small element and attribute edits shared by the SCL managers.
#include <pugixml.hpp>

#include <cstddef>
#include <string_view>

namespace kvx::scl {

class Iec61850Config;

/// A new element of the document namespace inserted as the `index`-th
/// element child of `parent` (appended when `index` is past the last one).
pugi::xml_node insert_element_at(const Iec61850Config& config, pugi::xml_node parent, std::size_t index,
                                 std::string_view tag);

/// Rewrites the attributes of `element` so that `order` comes first (those
/// present, in that order), followed by the others in their previous order.
void reorder_attributes(const Iec61850Config& config, pugi::xml_node element,
                        std::initializer_list<std::string_view> order);

}  // namespace kvx::scl

namespace kvx::scl {

/// Appends a deep copy of `src` (an element of `source`) to `parent` (in
/// `target`), recorded in the target's history. Elements of the source's SCL namespace are renamed into the
/// target's, so copies read alike whatever prefixes the two files use.
pugi::xml_node append_adopted_copy(const Iec61850Config& source, pugi::xml_node src, const Iec61850Config& target,
                                   pugi::xml_node parent);

}  // namespace kvx::scl
