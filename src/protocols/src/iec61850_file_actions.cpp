// File actions of the IEC 61850 device info page: the device's ICD, the CID
// without external references and the IID export. Every target is asked for
// with a save dialog and written atomically.
#include <algorithm>
#include <exception>

#include "icd_file_name.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/device/device_check_result.hpp"
#include "kvx/device/device_ftp_client.hpp"
#include "kvx/protocols/iec61850_protocol.hpp"

namespace kvx {
namespace {

// The "All files" entry comes second, leaving the specific pattern first in the list.
FileFilters filetypes(const char* name, const char* pattern) { return {{name, pattern}, {"All files", "*.*"}}; }

// Supplies the stem of suggested file names, which would otherwise start with the bare suffix when
// the IED has no name.
std::string ied_name_or_device(const scl::Iec61850Config& document) {
    const std::string name = document.get_ied_name();
    return name.empty() ? std::string("device") : name;
}

}  // namespace

// The content comes as a function so that it is produced after a target is chosen; cancelling
// costs no serialisation. It is also complete before write_file_atomic is entered. False means
// cancelled, while exceptions from producing or writing the content pass to the caller.
bool IEC61850Protocol::save_with_dialog(const FileDialogRequest& request, const std::function<std::string()>& bytes,
                                        std::string_view cancelled_text, std::string_view saved_text) {
    const auto target = app().ask_save_file(request);
    if (!target) {
        app().log_info(cancelled_text);
        return false;
    }
    write_file_atomic(*target, bytes());
    app().log_success(std::string(saved_text) + target->string());
    return true;
}

bool IEC61850Protocol::save_cid_without_extref() {
    // Validation runs before the dialog, so the user is not asked for a name for a document that
    // may not be saved.
    if (!data || !check_before_export()) return false;
    const FileDialogRequest request{"Save CID without ExtRef", ".cid", filetypes("CID files", "*.cid"),
                                    ied_name_or_device(*data) + "_wo_extref.cid"};
    return save_with_dialog(
        request, [this] { return data->prepare_to_save_without_extref(); },
        "IEC61850: збереження CID без ExtRef скасовано", "IEC61850: CID без ExtRef збережено: ");
}

bool IEC61850Protocol::save_iid(scl::IidMode mode) {
    if (!data || !check_before_export()) return false;
    // The mode goes into the suggested name, so both exports of an IED named "RELAY1" can lie side
    // by side: "RELAY1_clean.iid" and "RELAY1_standard.iid".
    const char* mode_name = mode == scl::IidMode::clean ? "clean" : "standard";
    const FileDialogRequest request{"Export IID", ".iid", filetypes("IID files", "*.iid"),
                                    ied_name_or_device(*data) + "_" + mode_name + ".iid"};
    return save_with_dialog(
        request, [this, mode] { return data->prepare_iid(mode); }, "IEC61850: експорт IID скасовано",
        "IEC61850: IID збережено: ");
}

// Tries the template package first and the device second. The device is asked when no template ICD
// was found, a client was given and the configuration was itself read from a device; an ICD from
// some other device might not belong to it.
bool IEC61850Protocol::save_icd_from_template_or_device(DeviceFtpClient* device_client) {
    const FileFilters icd_types = filetypes("ICD files", "*.icd");

    // The ICD shipped with the template this configuration was made from.
    std::optional<TemplateFileRecord> template_icd;
    if (data) {
        const std::string revision = first_three_version_parts(data->nameplate.get_config_revision());
        // Without a revision there is nothing to match a template by, so the package is not
        // opened.
        if (!revision.empty()) {
            if (const auto item = find_template_by_config_revision(revision)) {
                for (auto& file : TemplatePackageReader(package_path).read_template_files(*item)) {
                    if (has_icd_extension(file.fileName)) {
                        // The first ICD in the template's file order is taken and the search ends.
                        template_icd = std::move(file);
                        break;
                    }
                }
            }
        }
    }
    if (template_icd) {
        const FileDialogRequest request{"Save ICD", ".icd", icd_types,
                                        template_icd->fileName.empty() ? "device.icd" : template_icd->fileName};
        // The dialog's answer is not used: once a template ICD exists the request counts as
        // handled, so cancelling does not lead on to the device.
        save_with_dialog(
            request, [&] { return template_icd->data; }, "IEC61850: збереження ICD скасовано",
            "IEC61850: ICD збережено: ");
        return true;
    }

    // Otherwise the ICD on the device the configuration was read from.
    if (device_client && app().config_source() == CONFIG_SOURCE_DEVICE) {
        // Stays empty when listing fails, so the search below finds nothing and control reaches
        // the final warning instead of an exception leaving the method.
        std::vector<std::string> files;
        try {
            files = device_client->with_connection([](FtpClient& ftp) { return ftp.list_files(); });
        } catch (const std::exception& e) {
            app().log_warn(std::string("IEC61850: не вдалося отримати список файлів приладу: ") + e.what());
        }
        // The extension is compared without regard to letter case, so "DEVICE.ICD" is found as
        // well; the name is then used for the download exactly as the device listed it.
        const auto icd = std::find_if(files.begin(), files.end(), [](const auto& f) { return has_icd_extension(f); });
        if (icd != files.end()) {
            // The optional tells a failed download from a file that arrived empty: the first skips
            // the dialog, the second is still offered for saving.
            std::optional<std::string> bytes;
            try {
                bytes = device_client->download_buf_file(*icd);
            } catch (const std::exception& e) {
                app().log_warn("IEC61850: не вдалося завантажити ICD з приладу " + *icd + ": " + e.what());
            }
            if (bytes) {
                const FileDialogRequest request{"Save ICD from device", ".icd", icd_types, *icd};
                if (save_with_dialog(
                        request, [&] { return *bytes; }, "IEC61850: збереження файлу скасовано",
                        "IEC61850: файл збережено: "))
                    return true;
            }
        }
    }
    app().log_warn("IEC61850: ICD файл не знайдено у шаблонах або на приладі");
    return false;
}

}  // namespace kvx
