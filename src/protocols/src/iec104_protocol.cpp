/*
 * Keeps one IEC 104 configuration in data and moves it between files, Excel, templates and the
 * device. Device traffic is split in two: fetch_from_device and send_upload carry bytes and leave
 * data alone, while load_device_download and prepare_upload turn those bytes into data and back.
 * Loading must come before saving, exporting or uploading; without data, saving and exporting
 * return false and prepare_upload throws. Templates are picked by firmware version and loaded
 * through the same parser as files.
 */
#include "kvx/protocols/iec104_protocol.hpp"

#include <stdexcept>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/translate.hpp"
#include "kvx/device/device_check_result.hpp"
#include "kvx/device/device_ftp_client.hpp"
#include "kvx/iec104/excel_export.hpp"
#include "kvx/protocols/iec104_device_config_io.hpp"

namespace kvx {

namespace {

// The remote file name is built from this version, so an absent or empty one stops the transfer
// here with a hint to the user. The result is a reference, not a copy, and must not outlive the
// check result.
const std::string& required_device_version(const DeviceCheckResult& result) {
    const auto& hex = result.hex_device_version();
    if (!hex || hex->empty()) throw std::runtime_error("Device version is unknown. Press <<Check>>");
    return *hex;
}

std::string trimmed(std::string text) {
    const auto blank = " \t\r\n";
    // " 2.0.1\r\n" has its first visible character at 1 and its last at 5, so 5 characters are
    // kept: "2.0.1". Text that is all blank has no such position and must leave early, before the
    // length is computed.
    const auto first = text.find_first_not_of(blank);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

}  // namespace

const ProtocolInfo& IEC104Protocol::class_info() {
    // Built once, on the first call, and shared by later callers through the returned reference.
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

// The bytes are parsed before the assignment, so a parser exception leaves the previous
// configuration in place.
void IEC104Protocol::load_from_bytes(std::string_view bytes) { data = Iec104Config::from_bytes(bytes); }

void IEC104Protocol::load_from_file(const std::filesystem::path& file_path) { data = Iec104Config::from_file(file_path); }

bool IEC104Protocol::save_to_file(const std::filesystem::path& file_path) {
    if (!data) return false;
    // The whole document is serialised before the file writer is entered, so an exception while
    // preparing it does not touch the target.
    write_file_atomic(file_path, data->prepare_to_save());
    return true;
}

// False means there is nothing to export; an unknown format is an exception instead. The format is
// compared exactly, so "XLSX" is refused.
bool IEC104Protocol::export_file(const std::filesystem::path& file_path, std::string_view export_format) {
    if (!data) return false;
    if (export_format != "xlsx")
        throw std::runtime_error("Непідтримуваний формат експорту: " + std::string(export_format));
    export_excel(file_path, *data);
    return true;
}

std::vector<TemplateItem> IEC104Protocol::valid_templates() const {
    // Every call reads the package again: it may have been replaced meanwhile.
    TemplatePackageReader reader(package_path);
    return reader.get_valid_templates();
}

std::vector<TemplateItem> IEC104Protocol::get_templates() { return valid_templates(); }

// The reader is opened anew here, so an item listed earlier is looked up in the package as it is
// now.
void IEC104Protocol::load_from_template(const TemplateItem& template_item) {
    TemplatePackageReader reader(package_path);
    load_from_bytes(reader.read_template_xml(template_item));
}

DeviceDownload IEC104Protocol::fetch_from_device(DeviceFtpClient& ftp_client,
                                                 const DeviceCheckResult& device_check_result) const {
    // Checked first, so that an unknown version is reported before the file is requested. The full
    // version names the received file, whereas the name on the device takes just its first six
    // characters.
    const std::string& hex = required_device_version(device_check_result);
    return {{{hex + ".104", Iec104DeviceConfigIO(ftp_client, hex).download()}},
            read_device_identity(ftp_client, device_check_result)};
}

// Works on a local config and moves it into data as the last step, so an exception on the way
// leaves the open configuration as it was. Just the first received file is read. An empty identity
// address skips the stamping, and then a file without INFO is accepted too.
void IEC104Protocol::load_device_download(const DeviceDownload& download,
                                          const DeviceCheckResult& device_check_result) {
    if (download.files.empty()) throw std::runtime_error("No IEC 104 file was received from the device");
    Iec104Config config = Iec104Config::from_bytes(download.files.front().data);
    const std::string& address = download.identity.address;
    if (!address.empty()) {
        // The stamps say which device the file came from; without INFO they
        // would be lost without a word.
        if (!config.info_element) throw std::runtime_error("Не знайдено тег <INFO> у файлі.");
        // Part of loading, not an edit: made outside a step, undo never offers it.
        const XmlEdits& edits = config.edits();
        edits.set_attribute(config.info_element, "IPaddr", address);
        // An unknown version is written as an empty string, so a stamp from an earlier device does
        // not survive. is_compatible_with_device later reads this same attribute.
        edits.set_attribute(config.info_element, "fwDevice", device_check_result.norm_device_version().value_or(""));
        edits.set_attribute(config.info_element, "fwComm", device_check_result.norm_comm_unit().value_or(""));
    }
    data = std::move(config);
}

// Neither the identity nor the check result is used: the stamps set at download go back unchanged.
// Missing data throws, so this override does not return an empty optional.
std::optional<std::string> IEC104Protocol::prepare_upload(const DeviceIdentity&, const DeviceCheckResult&) {
    if (!data) throw std::runtime_error(tr("No data for upload to device"));
    return data->prepare_to_save();
}

void IEC104Protocol::send_upload(DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result,
                                 std::string_view bytes) const {
    Iec104DeviceConfigIO(ftp_client, required_device_version(device_check_result)).upload(bytes);
}

// Anything missing counts as incompatible: no configuration, no INFO element, no fwDevice
// attribute or no known device version. Both sides pass through first_three_version_parts, so what
// that leaves out does not affect the answer.
bool IEC104Protocol::is_compatible_with_device(const DeviceCheckResult& device_check_result) const {
    if (!data || !data->info_element) return false;
    const pugi::xml_attribute fw = data->info_element.attribute("fwDevice");
    const auto& device = device_check_result.norm_device_version();
    if (!fw || !device) return false;
    // The attribute comes from a file and may carry blanks around the version, which would spoil
    // the comparison.
    return first_three_version_parts(trimmed(fw.value())) == first_three_version_parts(*device);
}

// Builds the message without testing compatibility, so it returns text even for a matching pair;
// is_compatible_with_device has to be asked first. A missing stamp is shown as "-".
std::optional<std::string> IEC104Protocol::get_device_compatibility_error(
    const DeviceCheckResult& device_check_result) const {
    std::string config_version = "-";
    if (data && data->info_element && data->info_element.attribute("fwDevice"))
        config_version = data->info_element.attribute("fwDevice").value();
    return "Конфігурація у програмі для приладу: " + config_version + "\n" +
           "Підключений прилад має версію:" + std::string(9, ' ') +
           device_check_result.norm_device_version().value_or("") + "\n" +
           "Конфігурації приладу і програми несумісні.\nЗАПИС НЕМОЖЛИВИЙ !!!";
}

UploadOptionsState IEC104Protocol::get_upload_options_state() const {
    // The first option depends on the configuration having entries in do_elements; the second is
    // normal in both cases.
    if (!data || data->do_elements.empty()) return {OptionState::disable, OptionState::normal};
    return {OptionState::normal, OptionState::normal};
}

// Returns the first template in package order whose fwDevice agrees with the device version, or
// nothing when the version is unknown.
std::optional<TemplateItem> IEC104Protocol::find_template_by_device_version(
    const DeviceCheckResult& device_check_result) const {
    const auto& device = device_check_result.norm_device_version();
    if (!device) return std::nullopt;
    const std::string wanted = first_three_version_parts(*device);
    for (const auto& item : valid_templates()) {
        const auto fw = item.find("fwDevice");
        // The item is JSON, so the type is tested before get, which throws on a value that is not
        // text.
        if (fw != item.end() && fw->is_string() && first_three_version_parts(fw->get<std::string>()) == wanted)
            return item;
    }
    return std::nullopt;
}

bool IEC104Protocol::can_restore_default_configuration(const DeviceCheckResult& device_check_result) const {
    return find_template_by_device_version(device_check_result).has_value();
}

// Replaces the open configuration with the template, then uploads. A missing template throws
// before data is changed, but a failed upload leaves the template loaded.
TemplateItem IEC104Protocol::restore_default_configuration(DeviceFtpClient& ftp_client,
                                                           const DeviceCheckResult& device_check_result) {
    auto item = find_template_by_device_version(device_check_result);
    if (!item) throw std::runtime_error(tr("Template for device version is not found"));
    load_from_template(*item);
    upload_to_device(ftp_client, device_check_result);
    return *item;
}

// Reads the template's files without touching data or the device; no matching template gives an
// empty list.
std::vector<TemplateFileRecord> IEC104Protocol::get_factory_restore_files(const DeviceCheckResult& device_check_result) {
    auto item = find_template_by_device_version(device_check_result);
    if (!item) return {};
    return TemplatePackageReader(package_path).read_template_files(*item);
}

// Like restore_default_configuration, but a missing template gives an empty list instead of an
// exception, and the template's files are returned, read from the package after the upload.
std::vector<TemplateFileRecord> IEC104Protocol::restore_factory_configuration(
    DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result) {
    auto item = find_template_by_device_version(device_check_result);
    if (!item) return {};
    load_from_template(*item);
    upload_to_device(ftp_client, device_check_result);
    return TemplatePackageReader(package_path).read_template_files(*item);
}

}  // namespace kvx
