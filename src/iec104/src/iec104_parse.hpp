#pragma once
// Reading ".104" bytes into a tree. pugixml builds the tree (fast, in place) but
// accepts much that is no XML (repeated attributes, control characters, unknown
// entities, a bare "&" or "<", text after the root, a late declaration) and would
// save it as a broken or altered file; so libxml2 first reads the text as the
// judge of well-formedness, namespaces included, and its first error, with line
// and column, is the load's error.
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kvx::iec104_detail {

/// Deepest element nesting a ".104" document may have (the device's own form
/// needs four levels: root, DEVICE, SIGNAL, DO).
inline constexpr int MAX_104_DEPTH = 100;

/// Parses `xml_bytes` into `doc`. `buffer` receives the document as UTF-8 and
/// holds the tree's names and values, so it must outlive `doc`. Throws
/// std::runtime_error ("XML parse error at line L, column C: ...") when the
/// bytes are not a well-formed, namespace-well-formed document in a supported
/// encoding, nest deeper than MAX_104_DEPTH, or hold a DOCTYPE with
/// declarations or an external DTD (whose entities and default attributes this
/// program could not keep). Nothing outside the bytes is ever read.
void parse_104_bytes(std::string_view xml_bytes, std::string& buffer, pugi::xml_document& doc);

}  // namespace kvx::iec104_detail
