#pragma once
// Builds the stripped save forms (CID without external references, IID) as a
// new tree of deep copies taken from the live document, which stays as it
// is. Every step returns the processor, so steps chain:
//   SclDocumentProcessor(doc).include_header().include_local_communication()
//       .include_local_ied(false).include_datatype_templates().to_bytes();
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "kvx/scl/scl_xml.hpp"

namespace kvx::scl {

class Iec61850Config;

class SclDocumentProcessor {
public:
    explicit SclDocumentProcessor(const Iec61850Config& live);

    SclDocumentProcessor& include_header();
    /// The Communication with the local IED's ConnectedAPs only; subnetworks
    /// left empty are dropped, and the section too when nothing is left.
    SclDocumentProcessor& include_local_communication();
    /// The local IED; without `keep_inputs` every Inputs inside is removed.
    SclDocumentProcessor& include_local_ied(bool keep_inputs);
    SclDocumentProcessor& include_datatype_templates();

    /// A document over the new tree (the processor's tree moves into it).
    std::unique_ptr<Iec61850Config> build_config();
    /// The exchange form of that document (SclSaveProcessor).
    std::string to_bytes();

private:
    bool is(pugi::xml_node node, std::string_view tag);

    const Iec61850Config& live_;
    std::unique_ptr<pugi::xml_document> tree_;
    pugi::xml_node root_;
    pugi::xml_node local_ied_;
    std::string ied_name_;
    NamespaceContext names_;
};

}  // namespace kvx::scl
