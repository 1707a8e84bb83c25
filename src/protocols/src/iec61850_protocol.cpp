/*
 * Loads, validates and saves the IEC 61850 document held in data, and compares its revision with
 * the connected device. Both loaders pass the parsed document through prepared before it replaces
 * the old one. Saving goes through check_before_export, which needs a loaded document and reports
 * to the user why it refuses. The compatibility test and its message are separate, so the message
 * says nothing about whether the versions agree.
 */
#include "kvx/protocols/iec61850_protocol.hpp"

#include "kvx/core/translate.hpp"
#include "kvx/device/device_check_result.hpp"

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

IEC61850Protocol::IEC61850Protocol(Host& app) : BaseProtocol(app) {}

IEC61850Protocol::~IEC61850Protocol() = default;

namespace {

// Every load ends here: the maker's devices always carry the MMSDIRECT dataset.
// That belongs to loading, not to the user's edits: the document as loaded and
// completed is where its undo history starts.
std::unique_ptr<scl::Iec61850Config> prepared(std::unique_ptr<scl::Iec61850Config> document) {
    document->nameplate.ensure_mmsdirect_dataset_for_velt();
    document->history.clear();
    return document;
}

}  // namespace

void IEC61850Protocol::load_from_bytes(std::string_view bytes) {
    // Parsing and completion finish before the assignment, so an exception in either keeps the
    // previous document.
    data = prepared(scl::Iec61850Config::from_bytes(std::string(bytes)));
}

void IEC61850Protocol::load_from_file(const std::filesystem::path& file_path) {
    data = prepared(scl::Iec61850Config::from_file(file_path));
}

// False covers both a missing document and a failed validation; in the second case the reasons
// have already been logged. Errors from the write itself are not caught here.
bool IEC61850Protocol::save_to_file(const std::filesystem::path& file_path) {
    if (!data || !check_before_export()) return false;
    data->save_to_file(file_path);
    return true;
}

// Requires data to be set, so callers test it first. Every validation error is logged, and any one
// of them blocks the export. The placeholder IED name also gets a message box and the focus, since
// the user can cure it by renaming.
bool IEC61850Protocol::check_before_export() {
    const std::vector<std::string> errors = data->validate_before_export();
    if (errors.empty()) return true;
    for (const auto& error : errors) app().log_error(error);
    if (data->nameplate.has_template_ied_name()) {
        app().show_message(MessageKind::warning, tr("Save forbidden"),
                           tr("Saving is forbidden while local IED name is TEMPLATE.") +
                               "\n\nPlease rename the local IED before saving or exporting the file.");
        // Called after the message box, so the field is focused once the message has been shown.
        focus_template_ied_name_error();
    }
    return false;
}

// "access_points" is the section id from the menu in class_info; renaming it there must be matched
// here.
void IEC61850Protocol::focus_template_ied_name_error() { app().focus_section_field("access_points", "ied_name"); }

// An empty revision or an unknown device version counts as incompatible, so two missing values do
// not pass as equal. prepare_upload has its own path for a configuration without a revision.
bool IEC61850Protocol::is_compatible_with_device(const DeviceCheckResult& device_check_result) const {
    if (!data) return false;
    const std::string revision = data->nameplate.get_config_revision();
    const auto& device_version = device_check_result.norm_device_version();
    if (revision.empty() || !device_version || device_version->empty()) return false;
    return first_three_version_parts(revision) == first_three_version_parts(*device_version);
}

std::optional<std::string> IEC61850Protocol::get_device_compatibility_error(
    const DeviceCheckResult& device_check_result) const {
    // Works without a loaded document too: the revision is then empty and shown as a dash.
    const std::string revision = data ? data->nameplate.get_config_revision() : std::string();
    const auto& device_version = device_check_result.norm_device_version();
    return "Конфігурація у програмі для приладу: " + (revision.empty() ? std::string("-") : revision) + ".0\n" +
           "Підключений прилад має версію:" + std::string(9, ' ') +
           (device_version && !device_version->empty() ? *device_version : std::string("-")) + "\n" +
           "Конфігурація IEC 61850 несумісна з цим приладом.\nЗАПИС НЕМОЖЛИВИЙ !!!";
}

}  // namespace kvx
