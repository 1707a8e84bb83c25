#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

ExternalImportResult Iec61850Config::import_external_ied_from_file(const std::filesystem::path& file_path) {
    const auto record = ExternalFileImporter(*this).build_runtime_external_ied_from_file(file_path);
    if (!record) return {ExternalImportStatus::no_ied, {}};
    return {runtime.import_external_ied_runtime(*record), record->name};
}

}  // namespace kvx::scl
