#pragma once
// Import of the settings of an IID file (datasets, report and GOOSE control
// blocks, external inputs) into the current configuration, logical node by
// logical node, only where they fit the current device model. Whatever does
// not fit is skipped and reported.
#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <unordered_set>

#include "kvx/scl/scl_import_report.hpp"

namespace kvx::scl {

class Iec61850Config;

/// Checks dataset members of another document against the target's signal
/// tree by their seven-part key.
class StrictSignalReferenceResolver {
public:
    explicit StrictSignalReferenceResolver(const Iec61850Config& target_config);

    /// True when the FCDA names a member of the target model.
    bool resolves(pugi::xml_node source_fcda) const;

private:
    std::unordered_set<std::string> keys_;
};

class IidImportService {
public:
    explicit IidImportService(Iec61850Config& target_config) : target_(target_config) {}

    /// Reads and parses the file (a parse failure throws before any change).
    SclImportReport import_iid_settings(const std::filesystem::path& file_path);
    /// The same for a document already parsed.
    SclImportReport import_iid_settings(const Iec61850Config& source);

private:
    Iec61850Config& target_;
};

}  // namespace kvx::scl
