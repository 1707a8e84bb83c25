#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

std::optional<std::string> Iec61850Config::import_external_ied_from_file(const std::filesystem::path& file_path) {
    const auto record = ExternalFileImporter(*this).build_runtime_external_ied_from_file(file_path);
    if (!record || !runtime.import_external_ied_runtime(*record)) return std::nullopt;
    return record->name;
}

}  // namespace kvx::scl
