#pragma once
// Merges a runtime external IED record into the local document: an IED
// element holding what a GOOSE subscriber needs (LDevices, LN0 datasets and
// GOOSE controls, the LNs the members name), the data types those need in
// DataTypeTemplates (compatible types of the document reused, new ones under
// "RT_" ids), and a ConnectedAP with the GSE addressing.
//
// Two GOOSE controls of one LD may name the same dataset (an online read can
// report it so): the LN0 then gets one DataSet of that name, from the first
// of them, since two DataSets of one name make the document invalid.
#include "kvx/scl/runtime_external_ied.hpp"

namespace kvx::scl {

class Iec61850Config;

/// Outcome of merging another IED into the document.
enum class ExternalImportStatus {
    imported,
    no_ied,      ///< the source holds no IED that publishes anything importable
    no_name,     ///< the IED has no name
    name_taken,  ///< an IED of that name is in the document already
    no_such_ied, ///< the source holds no IED of the name asked for
};

/// What an import did: the status and the name of the IED it concerns.
struct ExternalImportResult {
    ExternalImportStatus status = ExternalImportStatus::no_ied;
    std::string ied_name;

    bool imported() const { return status == ExternalImportStatus::imported; }
    /// The reason in words for a refused import ("" when imported).
    std::string message(std::string_view source) const;
};

class RuntimeImporter {
public:
    explicit RuntimeImporter(Iec61850Config& config) : config_(config) {}

    /// `imported`, or why not (the document unchanged then): the record has
    /// no name, or a top-level IED of that name exists already.
    ExternalImportStatus import_external_ied_runtime(const RuntimeExternalIed& runtime_ied);

private:
    Iec61850Config& config_;
};

}  // namespace kvx::scl
