#pragma once
// The user's configuration-file commands: open (from a dialog or a given path),
// save, save as, quick save and export. Every failure ends in one log line and
// leaves the open configuration as it was; a failed load may leave the plug-in
// of the failed file's protocol active with its previous data.
#include <filesystem>
#include <optional>
#include <string_view>

namespace kvx::gui {

class ShellHost;

class ConfigActionsController {
public:
    /// A new configuration from a template of the package beside the program.
    static void load_from_template(ShellHost& app);
    static void load_from_file(ShellHost& app);
    static void load_from_path(ShellHost& app, const std::filesystem::path& file_path);
    /// True when the file was written. Without a path, or with `save_as`, the save
    /// dialog asks for one.
    static bool save_to_file(ShellHost& app, std::optional<std::filesystem::path> file_path = std::nullopt,
                             bool save_as = false);
    /// Save to the configuration's own file, or through the dialog when it has none.
    static bool quick_save_to_file(ShellHost& app);
    static void export_config(ShellHost& app, std::string_view export_format = "xlsx");
};

}  // namespace kvx::gui
