#pragma once
// The byte form of a written ".104" document: single-quoted UTF-8 declaration,
// one element per line indented by two blanks, short form " />", attribute values
// in double quotes with & < > " escaped and LF, CR, TAB as character references,
// CR LF line ends and none after the closing root tag.
#include <string>

#include <pugixml.hpp>

namespace kvx::iec104_detail {

std::string write_104_form(pugi::xml_node root);

}  // namespace kvx::iec104_detail
