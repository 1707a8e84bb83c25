#pragma once
// The IEC 61850 plug-in: the device's SCL document (CID, ICD or IID).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/core/paths.hpp"
#include "kvx/protocols/base_protocol.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx {

class IEC61850Protocol : public BaseProtocol {
public:
    /// The IEC 61850 template package, relative to the program folder or the working folder.
    static constexpr std::string_view PACKAGE_PATH = "templates/iec61850.pkg";

    /// The class attributes: id "iec61850", title "IEC 61850", extensions
    /// ".cid" ".icd" ".iid" (saved as ".cid"), templates and device exchange,
    /// no export, sections IEC61850_MENU.
    static const ProtocolInfo& class_info();

    explicit IEC61850Protocol(Host& app);
    ~IEC61850Protocol() override;

    const ProtocolInfo& info() const override { return class_info(); }
    bool has_data() const override { return data != nullptr; }
    EditHistory* edit_history() override { return data ? &data->history : nullptr; }

    /// Parses a new document, gives the maker's devices their MMSDIRECT dataset
    /// and only then replaces `data`: a document that fails to parse leaves the
    /// loaded one as it was.
    void load_from_bytes(std::string_view bytes) override;
    void load_from_file(const std::filesystem::path& file_path) override;
    /// Writes the full save form; refused (false, nothing written) without data
    /// or when the document may not be saved (see check_before_export).
    bool save_to_file(const std::filesystem::path& file_path) override;

    std::vector<TemplateItem> get_templates() override;
    void load_from_template(const TemplateItem& template_item) override;
    /// "CU ≥ {min}", else "CU ≤ {max}", else "": shown beside the template in the dialog.
    static std::string get_template_description(const TemplateItem& template_item);
    std::string describe_template(const TemplateItem& template_item) const override {
        return get_template_description(template_item);
    }
    /// The first valid template whose firmware (fwDevice, else deviceVersion)
    /// agrees with the revision in its first three dotted parts.
    std::optional<TemplateItem> find_template_by_config_revision(std::string_view config_rev) const;

    /// The configuration revision of the document agrees with the device's
    /// version in the first three dotted parts.
    bool is_compatible_with_device(const DeviceCheckResult& device_check_result) const override;
    std::optional<std::string> get_device_compatibility_error(
        const DeviceCheckResult& device_check_result) const override;

    // Exchange with the device (the network halves run on a worker thread; FTP
    // failures propagate).
    /// INIT.CID and the device's identity (address and MAC).
    DeviceDownload fetch_from_device(DeviceFtpClient& ftp_client,
                                     const DeviceCheckResult& device_check_result) const override;
    /// Parses INIT.CID, migrates its nameplate and applies the device's identity.
    void load_device_download(const DeviceDownload& download, const DeviceCheckResult& device_check_result) override;
    /// The address and the MAC (firmware and Modbus serial) of the device.
    DeviceIdentity read_device_identity(DeviceFtpClient& ftp_client,
                                        const DeviceCheckResult& device_check_result) const override;
    /// Writes the address field's IP and the device MAC into the document, asks
    /// before writing a configuration without revision, checks it and answers
    /// the full save form.
    std::optional<std::string> prepare_upload(const DeviceIdentity& identity,
                                              const DeviceCheckResult& device_check_result) override;
    /// Writes the bytes as INIT.CID.
    void send_upload(DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result,
                     std::string_view bytes) const override;

    // Restores from the template package.
    /// The template of the device's version (first six hex digits) whose
    /// communication-unit range admits the device, else the first of that version.
    std::optional<TemplateItem> find_template_by_device_version(const DeviceCheckResult& device_check_result) const;
    bool can_restore_default_configuration(const DeviceCheckResult& device_check_result) const override;
    /// Upper-cased names of the files the device's template holds.
    std::set<std::string> get_required_template_file_names(const DeviceCheckResult& device_check_result);
    /// The required names the device's listing lacks (compared in upper case).
    std::set<std::string> get_missing_template_files(const DeviceCheckResult& device_check_result,
                                                     const std::vector<std::string>& remote_files);
    TemplateItem restore_default_configuration(DeviceFtpClient& ftp_client,
                                               const DeviceCheckResult& device_check_result) override;
    /// Writes only the template's ICD files to the device.
    void restore_missing_icd_only(DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result);
    std::vector<TemplateFileRecord> get_factory_restore_files(const DeviceCheckResult& device_check_result) override;
    std::vector<TemplateFileRecord> restore_factory_configuration(
        DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result) override;

    // File actions of the device info page; each asks for the target file.
    /// Saves the ICD of the template matching the configuration revision, else
    /// (for a configuration read from the device, when `device_client` is given)
    /// the device's own ICD. Logs what happened; answers whether a file was saved.
    bool save_icd_from_template_or_device(DeviceFtpClient* device_client = nullptr);
    /// The document without external references and external IEDs.
    bool save_cid_without_extref();
    /// The IID form of the document for `mode`.
    bool save_iid(scl::IidMode mode);

    /// Opens the access points page with the IED name field focused.
    void focus_template_ied_name_error();

    /// The loaded document; null until a load succeeds.
    std::unique_ptr<scl::Iec61850Config> data;
    /// The template package: beside the program, else in the working folder.
    std::filesystem::path package_path{template_package_path(PACKAGE_PATH)};

private:
    /// The valid templates of the package, read anew.
    std::vector<TemplateItem> read_templates() const;
    /// The files of the device's template; empty without template.
    std::vector<TemplateFileRecord> device_template_files(const DeviceCheckResult& device_check_result) const;
    /// The check before any save, upload or export: logs every error of the
    /// document's own validation and, for a TEMPLATE IED, shows the warning
    /// and moves to the IED name field. True when the document may be written.
    bool check_before_export();
    /// Asks for the target, writes what `bytes` makes and logs the outcome;
    /// false when cancelled.
    bool save_with_dialog(const FileDialogRequest& request, const std::function<std::string()>& bytes,
                          std::string_view cancelled_text, std::string_view saved_text);
};

}  // namespace kvx
