#include "libxml_document.hpp"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>
#include <stdexcept>

#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/schema_validator.hpp"

namespace kvx::scl::detail {

void ensure_libxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string libxml_message(const char* message) {
    std::string text = message ? message : "unknown error";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

namespace {

struct ParserFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

/// The parser's errors go to the context that raised them (never to stderr);
/// the first one is kept.
void keep_first_error(void* user, xmlErrorPtr e) {
    auto* ctxt = static_cast<xmlParserCtxt*>(user);
    auto* first = static_cast<std::optional<LibxmlError>*>(ctxt->_private);
    if (!e || e->level < XML_ERR_ERROR || first->has_value()) return;
    *first = LibxmlError{libxml_message(e->message), e->line, e->int2};
}

}  // namespace

ParsedXml parse_xml(std::string_view bytes, const std::string& name) {
    ensure_libxml();
    ParsedXml out;
    std::unique_ptr<xmlParserCtxt, ParserFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw std::runtime_error("out of memory");
    ctxt->_private = &out.error;
    ctxt->sax->serror = keep_first_error;
    // No XML_PARSE_NOENT (entities stay references), no DTD loading, no
    // network, no XML_PARSE_HUGE (libxml2 keeps its depth and size bounds).
    constexpr int options = XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_COMPACT | XML_PARSE_NOERROR |
                            XML_PARSE_NOWARNING;
    out.doc.reset(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), name.c_str(), nullptr,
                                    options));
    if (!out.doc && !out.error) out.error = LibxmlError{"not well-formed", 1, 1};
    return out;
}

std::string read_bounded_file(const std::filesystem::path& path) {
    return read_file_bytes(path, MAX_XML_TOOL_FILE_BYTES);
}

}  // namespace kvx::scl::detail
