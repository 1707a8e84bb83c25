#pragma once
// Builds the runtime external IED record of another IED from its SCL file
// (CID, ICD, IID, or an SCD/SED/SSD holding many IEDs, one of which is taken):
// its access point and IP address, and per logical device the GOOSE control
// blocks with their GSE addressing and dataset members, each member with the
// top-level data attributes of its data object as the file's own templates
// define them. Nothing is read from or written to the local document here.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "kvx/scl/runtime_external_ied.hpp"

namespace kvx::scl {

class Iec61850Config;

/// An IED of an SCL file that publishes GOOSE, as a choice of what to import.
struct PublishingIed {
    std::string name;
    std::string manufacturer;
    std::string type;
    /// GOOSE controls an import would take: named, with a dataset that exists.
    std::size_t goose_controls = 0;
};

class ExternalFileImporter {
public:
    /// The IEDs of the document, in document order, that publish at least one
    /// importable GOOSE control.
    static std::vector<PublishingIed> list_publishing_ieds(const Iec61850Config& source);
    /// The same for a file; a file that cannot be read or parsed throws.
    static std::vector<PublishingIed> list_publishing_ieds_in_file(const std::filesystem::path& file_path);

    /// The IED named `ied_name` among the document's IEDs, the first IED when
    /// the name is empty; a null node when there is none.
    static pugi::xml_node find_source_ied(const Iec61850Config& source, std::string_view ied_name);

    /// The record of the IED named `ied_name` (the file's first IED when
    /// empty), or nothing when that IED is missing or publishes nothing
    /// importable. A file that cannot be read or parsed throws (SclParseError
    /// or a read error).
    static std::optional<RuntimeExternalIed> build_runtime_external_ied_from_file(
        const std::filesystem::path& file_path, std::string_view ied_name = {});
    /// The same over a document already parsed.
    static std::optional<RuntimeExternalIed> build_runtime_external_ied(const Iec61850Config& source,
                                                                        std::string_view ied_name = {});
};

}  // namespace kvx::scl
