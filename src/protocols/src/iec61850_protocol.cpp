#include "kvx/protocols/iec61850_protocol.hpp"

#include <stdexcept>

namespace kvx {

const ProtocolInfo& IEC61850Protocol::class_info() {
    static const ProtocolInfo info{
        .protocol_id = "iec61850",
        .title = "IEC 61850",
        .file_extensions = {".cid", ".icd", ".iid"},
        .file_extensions_to_open = std::vector<std::string>{".cid", ".icd", ".iid"},
        .file_extensions_to_save = std::vector<std::string>{".cid"},
        .menu = {{"device_info", "Device info"},
                 {"access_points", "Access points"},
                 {"datasets", "Datasets"},
                 {"report_controls", "Report Controls"},
                 {"goose_controls", "GOOSE Controls"},
                 {"external_references", "External References"}},
        .default_extension = ".cid",
        .file_dialog_name = "IEC61850 files",
        .supports_templates = true,
        .supports_export = false,
        .export_formats = {},
        .supports_device_io = true,
        .default_section = "device_info",
    };
    return info;
}

// The SCL document model comes with the scl module; until it is linked here no
// document can be loaded, so there is never data to save.
bool IEC61850Protocol::has_data() const { return false; }

void IEC61850Protocol::load_from_bytes(std::string_view) {
    throw std::runtime_error("IEC 61850 SCL documents are not supported by this build");
}

void IEC61850Protocol::load_from_file(const std::filesystem::path&) { load_from_bytes({}); }

bool IEC61850Protocol::save_to_file(const std::filesystem::path&) { return false; }

}  // namespace kvx
