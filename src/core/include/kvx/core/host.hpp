#pragma once
// What engine code (protocol plug-ins, device operations) may ask of the main
// window. The GUI's main window implements it; tests use a fake.
//
// Threads: plug-ins call the host from worker threads too (device download and
// upload). The window's implementation hands every call to the GUI thread and
// waits until it is done, so a question returns the user's answer to the worker.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/core/app_settings.hpp"
#include "kvx/core/file_filter.hpp"

namespace kvx {

/// Levels of a log-panel line.
enum class LogLevel { info, success, warning, error };

/// Kinds of a message box that only informs.
enum class MessageKind { info, warning, error };

/// Colour of a status-bar text: the theme's text colour, red or green.
enum class StatusColor { normal, error, success };

/// Answer of a yes/no/cancel question; closing the box is `cancel`.
enum class Answer { yes, no, cancel };

/// Parameters of the platform's open and save dialogs.
struct FileDialogRequest {
    std::string title;              ///< already translated
    std::string default_extension;  ///< with the dot, appended by the save dialog; may be empty
    FileFilters filetypes;
    std::string initial_name;       ///< the file proposed or chosen at first; the open dialog starts in its folder
};

/// Origin of the open configuration (`config_source`).
inline constexpr std::string_view CONFIG_SOURCE_FILE = "file";
inline constexpr std::string_view CONFIG_SOURCE_DEVICE = "device";

class Host {
public:
    virtual ~Host() = default;

    // Log panel: one line per call, stamped with the local time by the panel.
    virtual void log(LogLevel level, std::string_view message) = 0;
    void log_info(std::string_view message) { log(LogLevel::info, message); }
    void log_success(std::string_view message) { log(LogLevel::success, message); }
    void log_warn(std::string_view message) { log(LogLevel::warning, message); }
    void log_error(std::string_view message) { log(LogLevel::error, message); }

    // Message boxes of the program (texts already translated where they should be).
    virtual void show_message(MessageKind kind, std::string_view title, std::string_view text) = 0;
    virtual bool ask_yes_no(std::string_view title, std::string_view text) = 0;
    virtual Answer ask_yes_no_cancel(std::string_view title, std::string_view text) = 0;

    // Platform file dialogs; nothing when the user cancelled.
    virtual std::optional<std::filesystem::path> ask_open_file(const FileDialogRequest& request) = 0;
    virtual std::optional<std::filesystem::path> ask_save_file(const FileDialogRequest& request) = 0;

    // Status bar of the main window.
    virtual void set_status(std::string_view text, StatusColor color) = 0;

    /// Text of the toolbar's device address field, as typed (not trimmed).
    virtual std::string address_text() const = 0;

    // State of the open configuration; the title follows the marks.
    virtual void mark_config_dirty() = 0;
    virtual void mark_config_clean(std::optional<std::string> source = std::nullopt,
                                   std::optional<std::filesystem::path> file_path = std::nullopt) = 0;
    virtual bool config_dirty() const = 0;
    /// "file", "device" or nothing.
    virtual std::optional<std::string> config_source() const = 0;
    virtual std::optional<std::filesystem::path> config_file_path() const = 0;

    /// The settings record of the run; `save_settings` writes it to its file.
    /// The record belongs to the GUI thread: a worker takes the values it needs
    /// before it starts.
    virtual AppSettings& settings() = 0;
    virtual void save_settings() = 0;

    /// Opens a section of the active plug-in in the workspace (when there is a
    /// workspace) and moves the keyboard focus to the named field of its view,
    /// for example ("access_points", "ied_name") after a refused save.
    virtual void focus_section_field(std::string_view section, std::string_view field) = 0;
};

}  // namespace kvx
