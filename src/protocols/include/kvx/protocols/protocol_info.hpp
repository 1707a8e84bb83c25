#pragma once
// The class attributes of a protocol plug-in: what the shell and the registry
// know of a plug-in without creating it.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx {

/// File-dialog data of one export format.
struct ExportFileType {
    std::string_view format;
    std::string_view filter_name;
    std::string_view pattern;
    std::string_view default_extension;
};

/// Export formats known to the program, shared by all plug-ins; a plug-in
/// accepts only those of its own `export_formats`.
inline constexpr std::array<ExportFileType, 4> EXPORT_FILETYPES = {{
    {"xlsx", "Excel files", "*.xlsx", ".xlsx"},
    {"pdf", "PDF files", "*.pdf", ".pdf"},
    {"html", "HTML files", "*.html", ".html"},
    {"csv", "CSV files", "*.csv", ".csv"},
}};

/// One section of the workspace's vertical menu: its key and the translation
/// key of its label. The GUI builds the section's view from the key.
struct ProtocolSection {
    std::string key;
    std::string label_key;
    bool operator==(const ProtocolSection&) const = default;
};

struct ProtocolInfo {
    std::string protocol_id;  ///< registry key, also stored in settings and check results
    std::string title;        ///< name shown to the user and used in messages
    /// Extensions the plug-in claims, lower case, with the dot.
    std::vector<std::string> file_extensions;
    /// Extensions of the open filter; nothing (or empty) means `file_extensions`.
    std::optional<std::vector<std::string>> file_extensions_to_open;
    /// Extensions of the save filter; nothing (or empty) means `file_extensions`.
    std::optional<std::vector<std::string>> file_extensions_to_save;
    /// Sections of the workspace, in display order.
    std::vector<ProtocolSection> menu;
    std::string default_extension;  ///< appended to a saved file name that lacks it
    std::string file_dialog_name = "Config files";
    bool supports_templates = false;
    bool supports_export = false;
    std::vector<std::string> export_formats;
    bool supports_device_io = false;
    std::string default_section = "general";
};

}  // namespace kvx
