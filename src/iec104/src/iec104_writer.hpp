#pragma once
// The byte form of a written ".104" document: single-quoted UTF-8 declaration,
// one element per line indented by two blanks, short form " />", attribute values
// in double quotes with & < > " escaped and LF, CR, TAB as character references,
// CR LF line ends and none after the closing root tag.
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace kvx::iec104_detail {

/// Writes `root`; the element `signal` is written holding one attribute-only DO
/// element per node of `entries` (their attributes, nothing else). `size_hint`
/// is the expected output size.
std::string write_104_form(pugi::xml_node root, pugi::xml_node signal, const std::vector<pugi::xml_node>& entries,
                           size_t size_hint);

}  // namespace kvx::iec104_detail
