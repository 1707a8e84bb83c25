#include "kvx/protocols/iec104_protocol.hpp"

#include <stdexcept>

namespace kvx {

const ProtocolInfo& IEC104Protocol::class_info() {
    static const ProtocolInfo info{
        .protocol_id = "iec104",
        .title = "IEC 104",
        .file_extensions = {".104"},
        .file_extensions_to_open = std::nullopt,
        .file_extensions_to_save = std::nullopt,
        .menu = {{"general", "General"},
                 {"binary_input", "Binary Input"},
                 {"analog_input", "Analog Input"},
                 {"commands", "Commands"},
                 {"all_signals", "All signals"}},
        .default_extension = ".104",
        .file_dialog_name = "IEC104 files",
        .supports_templates = true,
        .supports_export = true,
        .export_formats = {"xlsx"},
        .supports_device_io = true,
        .default_section = "general",
    };
    return info;
}

// The ".104" document model comes with the iec104 module; until it is linked
// here no document can be loaded, so there is never data to save.
bool IEC104Protocol::has_data() const { return false; }

void IEC104Protocol::load_from_bytes(std::string_view) {
    throw std::runtime_error("IEC 104 configuration documents are not supported by this build");
}

void IEC104Protocol::load_from_file(const std::filesystem::path&) { load_from_bytes({}); }

bool IEC104Protocol::save_to_file(const std::filesystem::path&) { return false; }

}  // namespace kvx
