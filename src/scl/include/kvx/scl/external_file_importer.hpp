#pragma once
// Builds the runtime external IED record of another IED from its SCL file
// (CID, ICD, or an SCD whose first IED is the one taken): its access point
// and IP address, and per logical device the GOOSE control blocks with their
// GSE addressing and dataset members, each member with the top-level data
// attributes of its data object as the file's own templates define them.
#include <filesystem>
#include <optional>

#include "kvx/scl/runtime_external_ied.hpp"

namespace kvx::scl {

class Iec61850Config;

class ExternalFileImporter {
public:
    /// The local document; nothing is read from it.
    explicit ExternalFileImporter(const Iec61850Config& local_config) : local_config_(local_config) {}

    /// The record, or nothing when the file holds no importable IED. A file
    /// that cannot be read or parsed throws (SclParseError or a read error).
    std::optional<RuntimeExternalIed> build_runtime_external_ied_from_file(const std::filesystem::path& file_path) const;
    /// The same over a document already parsed.
    static std::optional<RuntimeExternalIed> build_runtime_external_ied(const Iec61850Config& source);

private:
    [[maybe_unused]] const Iec61850Config& local_config_;
};

}  // namespace kvx::scl
