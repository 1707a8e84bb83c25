#pragma once
// The byte form of a written ".104" document: single-quoted UTF-8 declaration,
// one element per line indented by two blanks, short form " />", attribute values
// in double quotes with & < > " escaped and LF, CR, TAB as character references,
// CR LF line ends and none after the closing root tag. Namespace prefixes keep
// their bindings.
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace kvx::iec104_detail {

/// Writes `root`; the element `signal` is written holding one attribute-only DO
/// element per node of `entries` (their attributes, nothing else). `source_root`
/// is the root of the loaded document: `root` is written with its name and
/// those of its namespace declarations that the written names need. `size_hint`
/// is the expected output size.
std::string write_104_form(pugi::xml_node root, pugi::xml_node source_root, pugi::xml_node signal,
                           const std::vector<pugi::xml_node>& entries, size_t size_hint);

}  // namespace kvx::iec104_detail
