#pragma once
// The interface every protocol plug-in implements. Everything the shell does
// with a configuration goes through it: opening and saving files, exporting,
// and exchanging the configuration with the device. A plug-in instance holds at
// most one loaded configuration document. Views are not part of it: the GUI
// builds a section's page from the section key (`ProtocolInfo::menu`).
//
// Default operations fail with std::runtime_error carrying the text shown to the
// user ("{title} не підтримує ...").
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/core/file_filter.hpp"
#include "kvx/core/host.hpp"
#include "kvx/packages/template_package_reader.hpp"
#include "kvx/protocols/protocol_info.hpp"

namespace kvx {

// Defined by the device module; plug-ins receive them from the device operations.
class DeviceCheckResult;
class DeviceFtpClient;
class EditHistory;

/// A raw file as received from the device, kept for the local backup.
struct DeviceFileRecord {
    std::string file_name;
    std::string data;  ///< bytes, unchanged
    bool operator==(const DeviceFileRecord&) const = default;
};

/// What a device exchange learns of the device besides its files: the
/// address it was reached at and, where the plug-in stamps it, the network
/// identity (MAC) derived from the firmware and the serial number.
struct DeviceIdentity {
    std::string address;
    std::string mac;
};

/// A download as received: the raw files and the device's identity.
struct DeviceDownload {
    std::vector<DeviceFileRecord> files;
    DeviceIdentity identity;
};

/// State of a check box of the upload options dialog.
enum class OptionState { normal, disable };

/// The two check boxes of the upload options dialog: upload the settings, and
/// reboot afterwards.
struct UploadOptionsState {
    OptionState upload = OptionState::normal;
    OptionState reboot = OptionState::normal;
    bool operator==(const UploadOptionsState&) const = default;
};

class BaseProtocol {
public:
    explicit BaseProtocol(Host& app) : app_(app) {}
    virtual ~BaseProtocol() = default;
    BaseProtocol(const BaseProtocol&) = delete;
    BaseProtocol& operator=(const BaseProtocol&) = delete;

    /// The class attributes of the plug-in.
    virtual const ProtocolInfo& info() const = 0;
    const std::string& protocol_id() const { return info().protocol_id; }
    const std::string& title() const { return info().title; }

    /// The main window the plug-in reports to.
    Host& app() const { return app_; }

    /// True while a configuration document is loaded.
    virtual bool has_data() const = 0;
    /// The undo history of the loaded document; nullptr without one. A new
    /// document (load, template, download) comes with a new history.
    virtual EditHistory* edit_history() { return nullptr; }

    /// One filter: `file_dialog_name` with the open extensions ("*.cid *.icd *.iid").
    virtual FileFilters get_open_filetypes() const;
    /// The template items of the plug-in's package whose main file passed its
    /// checksum, in manifest order.
    virtual std::vector<TemplateItem> get_templates();
    /// Reads the item's main file from the package and loads it as load_from_bytes.
    virtual void load_from_template(const TemplateItem& template_item);
    /// A short text the template dialog shows after a template's line; empty for none.
    virtual std::string describe_template(const TemplateItem& /*template_item*/) const { return {}; }

    /// Writes the document in an export format; false when there is nothing to export.
    virtual bool export_file(const std::filesystem::path& file_path, std::string_view export_format);
    /// Default extension of an export format; "" for a format the program does not know.
    virtual std::string get_export_default_extension(std::string_view export_format) const;
    /// The format's filter followed by ("All Files", "*.*"); only the latter for an unknown format.
    virtual FileFilters get_export_filetypes(std::string_view export_format) const;
    /// True when the plug-in exports at all and lists the format.
    virtual bool supports_export_format(std::string_view export_format) const;

    virtual bool is_compatible_with_device(const DeviceCheckResult& device_check_result) const;
    /// Multi-line text of the error box shown when the device is not compatible.
    virtual std::optional<std::string> get_device_compatibility_error(
        const DeviceCheckResult& device_check_result) const;
    /// Reads the configuration from the device and loads it; the raw files stay
    /// in `last_download_backup` even when loading them fails. The same as
    /// fetch_from_device followed by load_device_download.
    void download_from_device(DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result);

    // The device exchange in halves: the network halves touch no document and
    // may run on a worker thread; the document halves make no connection and
    // run where the document lives.
    /// Network: the device's configuration files and its identity.
    virtual DeviceDownload fetch_from_device(DeviceFtpClient& ftp_client,
                                             const DeviceCheckResult& device_check_result) const;
    /// Document: loads fetched files as the new document, stamped with the
    /// identity; a file that does not load leaves the document as it was.
    virtual void load_device_download(const DeviceDownload& download, const DeviceCheckResult& device_check_result);
    /// Network: the identity an upload writes into the document.
    virtual DeviceIdentity read_device_identity(DeviceFtpClient& ftp_client,
                                                const DeviceCheckResult& device_check_result) const;
    /// Document: stamps the identity, asks what must be asked, checks and
    /// answers the bytes of the device file; nothing when validation or the
    /// user refused.
    virtual std::optional<std::string> prepare_upload(const DeviceIdentity& identity,
                                                      const DeviceCheckResult& device_check_result);
    /// Network: writes prepared bytes as the device's configuration file.
    virtual void send_upload(DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result,
                             std::string_view bytes) const;
    /// Writes the template that fits the device to it and loads it; answers the item used.
    virtual TemplateItem restore_default_configuration(DeviceFtpClient& ftp_client,
                                                       const DeviceCheckResult& device_check_result);
    virtual bool can_restore_default_configuration(const DeviceCheckResult& device_check_result) const;
    /// The template files a factory reset would write to the device; empty when
    /// the plug-in has none for it.
    virtual std::vector<TemplateFileRecord> get_factory_restore_files(const DeviceCheckResult& device_check_result);
    /// Writes the factory files to the device; answers the files written (empty
    /// when nothing was written).
    virtual std::vector<TemplateFileRecord> restore_factory_configuration(
        DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result);
    virtual UploadOptionsState get_upload_options_state() const;
    /// True when the configuration was written; false when validation or the
    /// user refused. The same as read_device_identity, prepare_upload and send_upload.
    bool upload_to_device(DeviceFtpClient& ftp_client, const DeviceCheckResult& device_check_result);

    /// Replace the document with the parsed one; a file that cannot be parsed
    /// fails with the reason. The window's title and dirty flag are the caller's.
    virtual void load_from_bytes(std::string_view data) = 0;
    virtual void load_from_file(const std::filesystem::path& file_path) = 0;
    /// Writes the whole document; false without writing when there is no data
    /// or the plug-in's own validation refuses (it then logs the reasons).
    virtual bool save_to_file(const std::filesystem::path& file_path) = 0;

    /// `file_extensions_to_open` when given and not empty, else `file_extensions`.
    virtual std::vector<std::string> get_open_extensions() const;
    /// `file_extensions_to_save` when given and not empty, else `file_extensions`.
    virtual std::vector<std::string> get_save_extensions() const;
    /// One filter: `file_dialog_name` with the save extensions.
    virtual FileFilters get_save_filetypes() const;

    /// Raw files of the last download, for the device backup.
    std::vector<DeviceFileRecord> last_download_backup;

protected:
    /// The error of an operation the plug-in does not offer: "{title} {what}".
    [[noreturn]] void fail_unsupported(std::string_view what) const;

private:
    Host& app_;
};

/// Extensions as dialog patterns: "*.cid *.icd".
std::string extension_patterns(const std::vector<std::string>& extensions);

}  // namespace kvx
