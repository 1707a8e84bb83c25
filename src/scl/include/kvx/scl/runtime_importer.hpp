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

class RuntimeImporter {
public:
    explicit RuntimeImporter(Iec61850Config& config) : config_(config) {}

    /// False, with the document unchanged, when the record has no name or a
    /// top-level IED of that name exists already.
    bool import_external_ied_runtime(const RuntimeExternalIed& runtime_ied);

private:
    Iec61850Config& config_;
};

}  // namespace kvx::scl
