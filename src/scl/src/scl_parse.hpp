#pragma once
// Safe parsing of SCL bytes into a pugixml tree.
#include <pugixml.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace kvx::scl {

/// Parses XML bytes in place: the tree's names and values point into
/// `bytes`, which must outlive the document (text in another encoding is
/// first converted, replacing `bytes`). Throws SclParseError with a readable text when the bytes
/// are not a well-formed document in a supported encoding. A DOCTYPE is
/// skipped without reading its declarations: no entity is ever expanded and
/// nothing outside the bytes is fetched, so the parse is linear in the input.
/// `source_file` names the file the bytes were read from, if any: an error is
/// then placed by reading it again instead of keeping a copy of the text.
/// `nested_namespace_declarations`, when given, tells whether an element
/// below the root declares a namespace.
std::unique_ptr<pugi::xml_document> parse_scl_bytes(std::string& bytes, const std::filesystem::path& source_file = {},
                                                    bool* nested_namespace_declarations = nullptr);

}  // namespace kvx::scl
