/*
 * Supplies what a protocol plug-in gets when it overrides nothing: some unsupported operations
 * throw through one shared helper, while other defaults answer a neutral value such as true,
 * nothing or an empty list. Open and save filters are built from the attributes in info(), and
 * export filters from the shared format table. Two fixed sequences, download and upload, chain the
 * overridable network and document halves, passing the result of each step to the next on the
 * caller's thread.
 */
#include "kvx/protocols/base_protocol.hpp"

#include <algorithm>
#include <stdexcept>

#include "kvx/device/device_ftp_client.hpp"

namespace kvx {
namespace {

// The match is exact and case-sensitive, so "XLSX" finds nothing. The pointer refers into a
// constant table and stays valid for the whole run.
const ExportFileType* find_export_type(std::string_view format) {
    auto it = std::find_if(EXPORT_FILETYPES.begin(), EXPORT_FILETYPES.end(),
                           [&](const ExportFileType& t) { return t.format == format; });
    return it == EXPORT_FILETYPES.end() ? nullptr : &*it;
}

const FileFilter ALL_FILES_FILTER{"All Files", "*.*"};

}  // namespace

std::string extension_patterns(const std::vector<std::string>& extensions) {
    std::string out;
    for (const auto& ext : extensions) {
        // The space goes in only between entries: {".cid", ".icd"} gives "*.cid *.icd", and an
        // empty list gives "".
        if (!out.empty()) out += ' ';
        out += "*" + ext;
    }
    return out;
}

// Being [[noreturn]], it lets the defaults below that return a value end without a return
// statement.
void BaseProtocol::fail_unsupported(std::string_view what) const {
    throw std::runtime_error(title() + " " + std::string(what));
}

FileFilters BaseProtocol::get_open_filetypes() const {
    return {{info().file_dialog_name, extension_patterns(get_open_extensions())}};
}

std::vector<TemplateItem> BaseProtocol::get_templates() { fail_unsupported("не підтримує шаблони"); }

void BaseProtocol::load_from_template(const TemplateItem&) { fail_unsupported("не підтримує створення з шаблону"); }

bool BaseProtocol::export_file(const std::filesystem::path&, std::string_view) {
    fail_unsupported("не підтримує експорт");
}

std::string BaseProtocol::get_export_default_extension(std::string_view export_format) const {
    const auto* type = find_export_type(export_format);
    return type ? std::string(type->default_extension) : std::string();
}

FileFilters BaseProtocol::get_export_filetypes(std::string_view export_format) const {
    FileFilters filters;
    if (const auto* type = find_export_type(export_format))
        filters.push_back({std::string(type->filter_name), std::string(type->pattern)});
    filters.push_back(ALL_FILES_FILTER);
    return filters;
}

bool BaseProtocol::supports_export_format(std::string_view export_format) const {
    const auto& formats = info().export_formats;
    // Both conditions must hold: a listed format is still refused while supports_export is false.
    return info().supports_export && std::find(formats.begin(), formats.end(), export_format) != formats.end();
}

bool BaseProtocol::is_compatible_with_device(const DeviceCheckResult&) const { return true; }

std::optional<std::string> BaseProtocol::get_device_compatibility_error(const DeviceCheckResult&) const {
    return std::nullopt;
}

void BaseProtocol::download_from_device(DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result) {
    // If fetching throws, the backup of the previous download stays in place, since the assignment
    // is not reached.
    DeviceDownload download = fetch_from_device(ftp_client, device_check_result);
    // Kept before loading, so the raw files reach the backup even when damaged.
    last_download_backup = download.files;
    load_device_download(download, device_check_result);
}

DeviceDownload BaseProtocol::fetch_from_device(DeviceFtpClient&, const DeviceCheckResult&) const {
    fail_unsupported("не підтримує завантаження з пристрою");
}

void BaseProtocol::load_device_download(const DeviceDownload&, const DeviceCheckResult&) {
    fail_unsupported("не підтримує завантаження з пристрою");
}

DeviceIdentity BaseProtocol::read_device_identity(DeviceFtpClient& ftp_client, const DeviceCheckResult&) const {
    // Only the address is filled in; the MAC stays empty unless a plug-in overrides this.
    return {ftp_client.get_ip_addr(), {}};
}

std::optional<std::string> BaseProtocol::prepare_upload(const DeviceIdentity&, const DeviceCheckResult&) {
    fail_unsupported("не підтримує запис у пристрій");
}

void BaseProtocol::send_upload(DeviceFtpClient&, const DeviceCheckResult&, std::string_view) const {
    fail_unsupported("не підтримує запис у пристрій");
}

TemplateItem BaseProtocol::restore_default_configuration(DeviceFtpClient&, const DeviceCheckResult&) {
    fail_unsupported("does not support restore");
}

bool BaseProtocol::can_restore_default_configuration(const DeviceCheckResult&) const { return true; }

// An empty list, not an exception, so a caller can ask without knowing whether the plug-in has
// factory files.
std::vector<TemplateFileRecord> BaseProtocol::get_factory_restore_files(const DeviceCheckResult&) { return {}; }

std::vector<TemplateFileRecord> BaseProtocol::restore_factory_configuration(DeviceFtpClient&,
                                                                           const DeviceCheckResult&) {
    return {};
}

UploadOptionsState BaseProtocol::get_upload_options_state() const { return {}; }

bool BaseProtocol::upload_to_device(DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result) {
    // The identity comes first because prepare_upload takes it as input.
    const auto bytes = prepare_upload(read_device_identity(ftp_client, device_check_result), device_check_result);
    // Tests whether a value is present, not its length: a refusal sends nothing, but an empty
    // string would still be sent.
    if (!bytes) return false;
    send_upload(ftp_client, device_check_result, *bytes);
    return true;
}

std::vector<std::string> BaseProtocol::get_open_extensions() const {
    const auto& open = info().file_extensions_to_open;
    // The presence test must precede the dereference. A list that is present but empty counts as
    // absent, so the filter falls back to file_extensions.
    return open && !open->empty() ? *open : info().file_extensions;
}

std::vector<std::string> BaseProtocol::get_save_extensions() const {
    const auto& save = info().file_extensions_to_save;
    return save && !save->empty() ? *save : info().file_extensions;
}

// Goes through the virtual get_save_extensions, so overriding that method changes this filter too.
FileFilters BaseProtocol::get_save_filetypes() const {
    return {{info().file_dialog_name, extension_patterns(get_save_extensions())}};
}

}  // namespace kvx
