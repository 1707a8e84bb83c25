/*
 * Loads a configuration file, builds a record for one IED in it and hands that to the runtime,
 * returning a status and the IED's name.
 */
#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

ExternalImportResult Iec61850Config::import_external_ied_from_file(const std::filesystem::path& file_path,
                                                                   std::string_view ied_name) {
    const auto source = from_file(file_path);
    // A requested name that is absent gets its own status, apart from no_ied for a missing record.
    if (!ied_name.empty() && !ExternalFileImporter::find_source_ied(*source, ied_name))
        return {ExternalImportStatus::no_such_ied, std::string(ied_name)};
    const auto record = ExternalFileImporter::build_runtime_external_ied(*source, ied_name);
    if (!record) return {ExternalImportStatus::no_ied, std::string(ied_name)};
    return {runtime.import_external_ied_runtime(*record), record->name};
}

}  // namespace kvx::scl
