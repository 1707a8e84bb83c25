#pragma once
// libxml2 checks for the SCL tests: well-formedness of bytes and validation
// against the IEC SCL schema.
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <string>

namespace kvx::scl::test {

/// Empty when libxml2 reads the bytes as a well-formed, namespace-well-formed
/// document; otherwise its first error.
inline std::string xml_error(const std::string& bytes) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "mem.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc) {
        xmlFreeDoc(doc);
        return {};
    }
    const xmlError* e = xmlGetLastError();
    return e && e->message ? e->message : "not well-formed";
}

/// Errors of validating a file against a schema, joined; empty when valid.
inline std::string schema_errors(const std::filesystem::path& xsd, const std::filesystem::path& file) {
    std::string errors;
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(xsd.string().c_str());
    xmlSchemaPtr schema = xmlSchemaParse(pctx);
    xmlSchemaFreeParserCtxt(pctx);
    if (!schema) return "schema did not load";
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(
        vctx, [](void* out, xmlErrorPtr e) { *static_cast<std::string*>(out) += std::to_string(e->line) + ": " + e->message; },
        &errors);
    int rc = xmlSchemaValidateFile(vctx, file.string().c_str(), 0);
    xmlSchemaFreeValidCtxt(vctx);
    xmlSchemaFree(schema);
    if (rc != 0 && errors.empty()) errors = "validation failed (" + std::to_string(rc) + ")";
    return errors;
}

}  // namespace kvx::scl::test
