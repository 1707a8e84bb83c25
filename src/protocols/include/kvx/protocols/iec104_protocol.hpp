#pragma once
// The IEC 60870-5-104 plug-in: the device's ".104" XML configuration.
#include <filesystem>
#include <optional>

#include "kvx/core/paths.hpp"
#include "kvx/iec104/iec104_config.hpp"
#include "kvx/iec104/iec104_tables.hpp"
#include "kvx/protocols/base_protocol.hpp"

namespace kvx {

class IEC104Protocol : public BaseProtocol {
public:
    /// The class attributes: id "iec104", title "IEC 104", extension ".104",
    /// templates, "xlsx" export and device exchange, sections IEC104_MENU.
    static const ProtocolInfo& class_info();

    explicit IEC104Protocol(Host& app) : BaseProtocol(app) {}

    const ProtocolInfo& info() const override { return class_info(); }
    bool has_data() const override { return data.has_value(); }
    EditHistory* edit_history() override { return data ? &data->history() : nullptr; }
    void load_from_bytes(std::string_view data) override;
    void load_from_file(const std::filesystem::path& file_path) override;
    bool save_to_file(const std::filesystem::path& file_path) override;

    /// "xlsx": the signal table as an Excel workbook; false without a document.
    bool export_file(const std::filesystem::path& file_path, std::string_view export_format) override;
    std::vector<TemplateItem> get_templates() override;
    void load_from_template(const TemplateItem& template_item) override;

    /// "../{version prefix}.104" of the device.
    DeviceDownload fetch_from_device(DeviceFtpClient& ftp_client,
                                     const DeviceCheckResult& device_check_result) const override;
    /// Parses the file and stamps INFO with the address and both firmware versions.
    void load_device_download(const DeviceDownload& download, const DeviceCheckResult& device_check_result) override;
    std::optional<std::string> prepare_upload(const DeviceIdentity& identity,
                                              const DeviceCheckResult& device_check_result) override;
    void send_upload(DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result,
                     std::string_view bytes) const override;
    bool is_compatible_with_device(const DeviceCheckResult& device_check_result) const override;
    std::optional<std::string> get_device_compatibility_error(
        const DeviceCheckResult& device_check_result) const override;
    UploadOptionsState get_upload_options_state() const override;

    /// The first template in manifest order whose firmware version matches the
    /// device's in its first three dotted parts; the package is read anew.
    std::optional<TemplateItem> find_template_by_device_version(const DeviceCheckResult& device_check_result) const;
    bool can_restore_default_configuration(const DeviceCheckResult& device_check_result) const override;
    TemplateItem restore_default_configuration(DeviceFtpClient& ftp_client,
                                               const DeviceCheckResult& device_check_result) override;
    std::vector<TemplateFileRecord> get_factory_restore_files(const DeviceCheckResult& device_check_result) override;
    /// Writes the template's configuration to the device; answers the template's files.
    std::vector<TemplateFileRecord> restore_factory_configuration(DeviceFtpClient& ftp_client,
                                                                  const DeviceCheckResult& device_check_result) override;

    /// The loaded document, absent until a load succeeds.
    std::optional<Iec104Config> data;
    /// The template package: beside the program, else in the working folder.
    std::filesystem::path package_path{template_package_path(PACKAGE_PATH)};

private:
    std::vector<TemplateItem> valid_templates() const;
};

}  // namespace kvx
