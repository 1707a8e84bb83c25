// The IEC 61850 plug-in's exchange with the device: INIT.CID down and up, and
// the restores that write template files to the device.
#include <stdexcept>

#include "icd_file_name.hpp"
#include "kvx/core/translate.hpp"
#include "kvx/device/device_check_result.hpp"
#include "kvx/device/device_ftp_client.hpp"
#include "kvx/protocols/iec61850_device_config_io.hpp"
#include "kvx/protocols/iec61850_protocol.hpp"

namespace kvx {
namespace {

std::string or_dash(const std::string& text) { return text.empty() ? std::string("-") : text; }

// Text of the question prepare_upload asks before it migrates a configuration without a revision.
// A configuration that has no file path yet is called the current one, and an unknown device
// version is shown as "-".
std::string legacy_question(const std::optional<std::filesystem::path>& file_path, const std::string& device_version) {
    return "У конфігурації IEC 61850 не знайдено версію приладу (Logical Node name plate / configRev).\n\n"
           "Файл: " +
           (file_path ? file_path->string() : std::string("поточна конфігурація")) +
           "\nПідключений прилад: " + or_dash(device_version) +
           "\n\nЦе стара версія CID. Якщо ви впевнені, що ця конфігурація сумісна з підключеним приладом, "
           "програма оновить її до Edition 2.0 і завантажить у прилад.\n\n"
           "Впевнені, що потрібно завантажити?";
}

std::string device_mac(const DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result) {
    const auto& hex = device_check_result.hex_device_version();
    // The version is passed as a view into the check result's string, so that string has to live
    // until the call returns. An unknown version goes on as an empty optional rather than as empty
    // text.
    return ftp_client.get_device_identity_mac(hex ? std::optional<std::string_view>(*hex) : std::nullopt);
}

}  // namespace

DeviceIdentity IEC61850Protocol::read_device_identity(DeviceFtpClient& ftp_client,
                                                     const DeviceCheckResult& device_check_result) const {
    return {ftp_client.get_ip_addr(), device_mac(ftp_client, device_check_result)};
}

DeviceDownload IEC61850Protocol::fetch_from_device(DeviceFtpClient& ftp_client,
                                                   const DeviceCheckResult& device_check_result) const {
    // The file is read before the identity, so a failed download ends the fetch without asking for
    // the address and MAC.
    std::string bytes = Iec61850DeviceConfigIO(ftp_client).download();
    return {{{std::string(Iec61850DeviceConfigIO::DEVICE_FILE_NAME), std::move(bytes)}},
            read_device_identity(ftp_client, device_check_result)};
}

// Completes the document in a local variable and hands it to data at the very end, so an exception
// on the way keeps the open configuration. Just the first received file is read.
void IEC61850Protocol::load_device_download(const DeviceDownload& download,
                                            const DeviceCheckResult& device_check_result) {
    if (download.files.empty()) throw std::runtime_error("No IEC 61850 file was received from the device");
    auto document = scl::Iec61850Config::from_bytes(download.files.front().data);
    document->nameplate.ensure_mmsdirect_dataset_for_velt();

    const std::string device_version = device_check_result.norm_device_version().value_or("");
    // An unknown device version is passed on as an empty string. The warning appears when the call
    // reports that it changed the document.
    if (document->nameplate.migrate_namplt_from_device_version(device_version))
        app().log_warn("IEC 61850: стара конфігурація оновлена до Edition 2.0, NamPlt додано/актуалізовано");

    // The address found by the device check takes precedence; the one recorded during the fetch is
    // used when the check has none.
    std::string ip = device_check_result.ip_address.value_or("");
    if (ip.empty()) ip = download.identity.address;
    const std::string& mac = download.identity.mac;
    if (document->nameplate.apply_download_device_identity(ip, mac))
        app().log_info("IEC 61850: оновлено ідентифікацію приладу IP=" + ip + ", MAC=" + or_dash(mac));
    document->history.clear();  // what the device holds, completed on arrival, is where undo starts
    data = std::move(document);
}

// Completes data in place and returns the bytes for send_upload. An empty optional means that
// nothing may be sent, because the user declined or validation failed; having no configuration at
// all is an exception.
std::optional<std::string> IEC61850Protocol::prepare_upload(const DeviceIdentity& identity,
                                                            const DeviceCheckResult& device_check_result) {
    if (!data) throw std::runtime_error(tr("No data for upload to device"));
    // The address typed in the host window goes into the file. A field that is empty after
    // trimming leaves the stored address alone, just as an empty MAC does below.
    if (const std::string ip = scl::trim_copy(app().address_text()); !ip.empty())
        data->access_points.set_local_access_point_ip(ip);
    if (!identity.mac.empty()) data->nameplate.set_local_access_point_mac(identity.mac);

    // Without a revision the compatibility with the device cannot be compared, since
    // is_compatible_with_device answers false for an empty one. The user decides instead, and
    // migration runs after a yes.
    if (!data->nameplate.has_config_revision()) {
        const std::string device_version = device_check_result.norm_device_version().value_or("");
        if (!app().ask_yes_no(tr("Old IEC 61850 configuration"),
                              legacy_question(app().config_file_path(), device_version))) {
            app().log_warn("IEC 61850: запис старої конфігурації скасовано користувачем");
            return std::nullopt;
        }
        if (data->nameplate.migrate_namplt_from_device_version(device_version))
            app().log_warn("IEC 61850: стара конфігурація оновлена до Edition 2.0 перед записом у прилад");
    }
    // Validation comes after the address, MAC and migration changes, so it judges the document in
    // the state in which it is serialised.
    if (!check_before_export()) return std::nullopt;
    return data->prepare_to_save();
}

// The check result is not needed, because the name on the device is fixed, unlike the IEC 104 name
// that is built from the version.
void IEC61850Protocol::send_upload(DeviceFtpClient& ftp_client, const DeviceCheckResult&,
                                   std::string_view bytes) const {
    Iec61850DeviceConfigIO(ftp_client).upload(bytes);
}

// Writes the template's own files straight to the device, without prepare_upload and its questions
// or validation. The editor is loaded afterwards, so a failed upload leaves the open configuration
// unchanged.
TemplateItem IEC61850Protocol::restore_default_configuration(DeviceFtpClient& ftp_client,
                                                             const DeviceCheckResult& device_check_result) {
    const auto item = find_template_by_device_version(device_check_result);
    if (!item) throw std::runtime_error(tr("Template for device version is not found"));
    TemplatePackageReader reader(package_path);
    const auto files = reader.read_template_files(*item);
    std::string names;
    // The separator is put before every name but the first, giving for example "A.ICD, B.CID".
    for (const auto& file : files) names += (names.empty() ? "" : ", ") + file.fileName;
    app().log_info("IEC61850 restore files: " + names);
    Iec61850DeviceConfigIO(ftp_client).upload_files(files);
    app().log_success("IEC61850 template files uploaded");
    load_from_bytes(reader.read_template_xml(*item));
    return *item;
}

// Sends the template's ICD files and nothing else, and leaves the open configuration alone. A
// missing template and a template without an ICD are both exceptions, so returning normally means
// that at least one file was passed to the upload.
void IEC61850Protocol::restore_missing_icd_only(DeviceFtpClient& ftp_client,
                                                const DeviceCheckResult& device_check_result) {
    const auto item = find_template_by_device_version(device_check_result);
    if (!item) throw std::runtime_error(tr("Template for device version is not found"));
    std::vector<TemplateFileRecord> icd_files;
    for (auto& file : TemplatePackageReader(package_path).read_template_files(*item)) {
        if (has_icd_extension(file.fileName)) icd_files.push_back(std::move(file));
    }
    if (icd_files.empty()) throw std::runtime_error("ICD file not found in template");
    Iec61850DeviceConfigIO(ftp_client).upload_files(icd_files);
    app().log_success("IEC61850 ICD restored");
}

// Unlike restore_default_configuration, this does not load the template into the editor, and a
// missing template gives an empty list instead of an exception. The returned files are the ones
// that were uploaded.
std::vector<TemplateFileRecord> IEC61850Protocol::restore_factory_configuration(
    DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result) {
    auto files = device_template_files(device_check_result);
    if (!files.empty()) Iec61850DeviceConfigIO(ftp_client).upload_files(files);
    return files;
}

}  // namespace kvx
