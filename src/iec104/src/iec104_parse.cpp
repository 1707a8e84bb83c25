#include "iec104_parse.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "kvx/core/text_codec.hpp"

namespace kvx::iec104_detail {
namespace {

// What the judge found: the first error with its place in the text.
struct Verdict {
    int depth = 0;
    bool failed = false;
    TextPosition where;
    std::string message;
};

Verdict& verdict_of(void* ctx) { return *static_cast<Verdict*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

void fail_here(void* ctx, const std::string& message) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    Verdict& v = verdict_of(ctx);
    if (!v.failed) {
        v.failed = true;
        v.message = message;
        if (ctxt->input) v.where = {static_cast<std::size_t>(ctxt->input->line), static_cast<std::size_t>(ctxt->input->col)};
    }
    xmlStopParser(ctxt);
}

void on_error(void* ctx, xmlErrorPtr e) {
    // An undeclared entity is only a warning where a DTD might declare it; here
    // no DTD is read, so the reference could not be kept.
    if (!e || (e->level < XML_ERR_ERROR && e->code != XML_WAR_UNDECLARED_ENTITY)) return;
    Verdict& v = verdict_of(ctx);
    if (v.failed) return;
    v.failed = true;
    v.where = {static_cast<std::size_t>(e->line > 0 ? e->line : 1), static_cast<std::size_t>(e->int2 > 0 ? e->int2 : 1)};
    v.message = e->message ? e->message : "not well-formed";
    while (!v.message.empty() && (v.message.back() == '\n' || v.message.back() == ' ')) v.message.pop_back();
}

void on_start(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
              const xmlChar**) {
    if (++verdict_of(ctx).depth > MAX_104_DEPTH)
        fail_here(ctx, "elements nested deeper than " + std::to_string(MAX_104_DEPTH) + " levels");
}

void on_end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { --verdict_of(ctx).depth; }

// A DOCTYPE may name the root and nothing else: its entities, default
// attributes and external parts would be lost or half kept on the next save.
constexpr const char* kDoctypeRefused = "a DOCTYPE with declarations or an external DTD is not supported";

void on_doctype(void* ctx, const xmlChar*, const xmlChar* external_id, const xmlChar* system_id) {
    if (external_id || system_id) fail_here(ctx, kDoctypeRefused);
}

void on_entity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) { fail_here(ctx, kDoctypeRefused); }

void on_element_decl(void* ctx, const xmlChar*, int, xmlElementContentPtr) { fail_here(ctx, kDoctypeRefused); }

void on_attribute_decl(void* ctx, const xmlChar*, const xmlChar*, int, int, const xmlChar*, xmlEnumerationPtr tree) {
    xmlFreeEnumeration(tree);  // handed to the callback
    fail_here(ctx, kDoctypeRefused);
}

void on_notation(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { fail_here(ctx, kDoctypeRefused); }

void on_unparsed_entity(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
    fail_here(ctx, kDoctypeRefused);
}

[[noreturn]] void refuse(TextPosition where, const std::string& message) {
    throw std::runtime_error("XML parse error at " + position_text(where) + ": " + message);
}

// Reads the UTF-8 text with libxml2's event parser (no tree is built) and
// throws its first error. Names, entities and the encoding declaration are
// taken as written: the text is UTF-8 already, whatever the declaration says.
void judge(const std::string& utf8) {
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) refuse({}, "document too large");
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(
        xmlCreateMemoryParserCtxt(utf8.data(), static_cast<int>(utf8.size())), xmlFreeParserCtxt);
    if (!ctxt || !ctxt->sax) throw std::runtime_error("XML parser could not be created");
    Verdict verdict;
    xmlSAXHandler* sax = ctxt->sax;
    std::memset(sax, 0, sizeof *sax);
    sax->initialized = XML_SAX2_MAGIC;
    sax->startElementNs = on_start;
    sax->endElementNs = on_end;
    sax->serror = on_error;
    sax->internalSubset = on_doctype;
    sax->entityDecl = on_entity;
    sax->elementDecl = on_element_decl;
    sax->attributeDecl = on_attribute_decl;
    sax->notationDecl = on_notation;
    sax->unparsedEntityDecl = on_unparsed_entity;
    // The parser must read the bytes pugixml reads: UTF-8, never an encoding it
    // guesses from the first bytes (text starting "<\0" would be read as UTF-16).
    ctxt->encoding = xmlStrdup(BAD_CAST "UTF-8");
    ctxt->_private = &verdict;
    ctxt->userData = ctxt.get();
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlParseDocument(ctxt.get());
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    if (!verdict.failed && !(ctxt->wellFormed && ctxt->nsWellFormed)) {
        const xmlError* last = xmlCtxtGetLastError(ctxt.get());
        verdict.failed = true;
        verdict.message = last && last->message ? last->message : "not well-formed";
        if (last) verdict.where = {static_cast<std::size_t>(last->line), static_cast<std::size_t>(last->int2)};
    }
    if (verdict.failed) refuse(verdict.where, verdict.message);
}

}  // namespace

void parse_104_bytes(std::string_view xml_bytes, std::string& buffer, pugi::xml_document& doc) {
    buffer = xml_bytes_to_utf8(xml_bytes);
    judge(buffer);
    // Blank text between elements gives way to the written indentation; the
    // blank text of an element without children ("<X> </X>", "<X>&#10;</X>")
    // is its content and is kept.
    const auto res = doc.load_buffer_inplace(buffer.data(), buffer.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!res) refuse(text_position(buffer, static_cast<std::size_t>(res.offset)), res.description());
    if (!doc.document_element()) refuse({}, "no root element");
}

}  // namespace kvx::iec104_detail
