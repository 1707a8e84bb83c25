#pragma once
// The program's only persistent state between runs: one record kept in the JSON
// file "settings.json" in the working directory. Loaded once at start, changed
// in memory by the parts that own each value and written back whole.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/core/constants.hpp"
#include "kvx/core/device_ports.hpp"

namespace kvx {

/// One monitor of the desktop, in virtual-desktop pixels (from QScreen in the GUI).
struct MonitorRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct DesktopSize {
    long long width = 0;
    long long height = 0;
    bool operator==(const DesktopSize&) const = default;
};

/// A window geometry "{w}x{h}+{x}+{y}" taken apart.
struct WindowGeometry {
    int width = 1300;
    int height = 850;
    int left = 100;
    int top = 100;
    bool operator==(const WindowGeometry&) const = default;
};

/// The settings dialog's controls when OK is pressed: the four counts as typed
/// in their spin boxes, the value of the after-upload choice and the device
/// ports as typed (in DEVICE_PORT_NAMES order; empty texts change nothing).
struct SettingsDialogInput {
    std::string recent_config_files_limit;
    std::string recent_ip_addresses_limit;
    std::string backup_device_days;
    std::string update_backup_limit;
    std::string upload_after_action;
    std::array<std::string, std::size(DEVICE_PORT_NAMES)> device_ports;
};

/// The after-upload choices of the settings dialog, in order: label key and value.
struct UploadActionChoice {
    std::string_view label_key;
    std::string_view value;
};
inline constexpr std::array<UploadActionChoice, 3> UPLOAD_AFTER_ACTION_CHOICES = {{
    {"Show options dialog", "ask"},
    {"Reboot device", "reboot"},
    {"Do not reboot", "no_reboot"},
}};

/// Range of a count of the settings dialog, the value stored for a text that is
/// not a whole number, and the value "Restore default settings" puts back.
struct SettingsCountRule {
    int min;
    int max;
    int fallback;
    int restore_default;
};
inline constexpr SettingsCountRule RECENT_CONFIG_FILES_RULE{1, 50, 10, 10};
inline constexpr SettingsCountRule RECENT_IP_ADDRESSES_RULE{1, 100, 20, 5};
inline constexpr SettingsCountRule BACKUP_DEVICE_DAYS_RULE{1, 365, 30, 10};
inline constexpr SettingsCountRule UPDATE_BACKUP_RULE{1, 20, 5, 5};

/// A whole number written in `text` (blanks around it allowed), or nothing.
std::optional<long long> parse_whole_number(std::string_view text);

/// A count typed into the settings dialog: a whole number clamped to the rule's
/// range, or the rule's fallback.
int settings_count_from_text(std::string_view text, const SettingsCountRule& rule);

class AppSettings {
public:
    inline static const std::string DEFAULT_POSITION = "1300x850+100+100";

    // Fields in file order; the defaults are those of a first start.
    std::string language = "UA";
    std::string style = "light";
    std::string position = DEFAULT_POSITION;
    std::string last_template_protocol_id = "iec61850";
    std::vector<std::string> ip_address{"1.1.1.1"};
    std::vector<std::string> ip_address_external{"1.1.1.1"};
    std::vector<std::string> recent_config_files;
    int recent_config_files_limit = 10;
    int recent_ip_addresses_limit = 5;
    int backup_device_days = 10;
    int update_backup_limit = 5;
    /// "reboot", "no_reboot", or "ask" (any other value also shows the options dialog).
    std::string upload_after_action = "reboot";
    /// The folder with the IEC 61850-6 schema sets (XSDEd1, XSDEd2) the user chose
    /// for the SCL validator when the program's own are missing; empty: none chosen.
    /// Written to the file only when set.
    std::string scl_schema_dir;
    /// Where the device's services listen; the standard ports unless a site
    /// (port forwarding, the device simulator) says otherwise. Written to the
    /// file only when one differs from its standard number.
    DevicePorts device_ports;

    /// Reads the file; a missing, unreadable or malformed file gives the defaults,
    /// a field of the wrong type keeps its default, unknown keys are ignored. The
    /// window position is then checked against `monitors`.
    static AppSettings load(const std::filesystem::path& file_path = std::string(FILE_CONFIG),
                            const std::vector<MonitorRect>& monitors = {});
    /// The same rules applied to the text of a settings file.
    static AppSettings from_json_text(std::string_view text, const std::vector<MonitorRect>& monitors = {});
    /// The record as the text of the settings file.
    std::string to_json_text() const;
    /// Replaces the file atomically; throws std::runtime_error when it cannot.
    void save(const std::filesystem::path& file_path = std::string(FILE_CONFIG)) const;

    void restore_defaults();

    /// Stores what the settings dialog's OK hands back (see SettingsDialogInput).
    void apply_dialog_input(const SettingsDialogInput& input);

    /// Stores a window geometry as "{w}x{h}+{x}+{y}" (the GUI's update_from_app).
    void update_window_position(int width, int height, int left, int top);
    /// `position` taken apart; a malformed part is replaced by its default.
    WindowGeometry window_geometry() const;

    /// Moves an off-screen position back and replaces a malformed one.
    void correct_position_if_needed(const std::vector<MonitorRect>& monitors);
    static DesktopSize get_total_desktop_size(const std::vector<MonitorRect>& monitors);
    static bool is_need_correct_position(long long x, long long y, const std::vector<MonitorRect>& monitors);

    bool operator==(const AppSettings&) const = default;
};

}  // namespace kvx
