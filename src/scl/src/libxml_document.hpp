#pragma once
// libxml2 as the strict judge of outside XML: the schema validator and the XML
// inspector parse through here. Nothing is fetched (no network, no DTD loaded,
// no entity substituted), the nesting depth and text sizes keep libxml2's
// default bounds, and files are read only up to MAX_XML_TOOL_FILE_BYTES.
#include <libxml/tree.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kvx::scl::detail {

/// Initialises libxml2 once, before the first use from any thread.
void ensure_libxml();

/// A message of libxml2 without its trailing line end.
std::string libxml_message(const char* message);

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, DocFree>;

/// The first error libxml2 reported: its message, its line (from 1) and the
/// column it counts (from 1, in characters of the decoded text).
struct LibxmlError {
    std::string message;
    long line = 0;
    long column = 0;
};

struct ParsedXml {
    XmlDocPtr doc;  ///< null when the bytes are not well-formed
    /// The first error (a namespace error leaves a document behind).
    std::optional<LibxmlError> error;
};

/// Parses `bytes` (`name` stands in messages). Line numbers past 65535 are kept.
ParsedXml parse_xml(std::string_view bytes, const std::string& name);

/// Reads a whole file; throws std::runtime_error with a readable text when it
/// cannot or when the file is larger than the tools' limit.
std::string read_bounded_file(const std::filesystem::path& path);

}  // namespace kvx::scl::detail
