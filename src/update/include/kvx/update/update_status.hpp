#pragma once
// The report of the last installation. The updater writes "update_status.json"
// into the program folder; the next start reads it once and removes it together
// with the downloaded "updater.exe".
#include <filesystem>
#include <string>

namespace kvx {

inline constexpr const char* UPDATE_STATUS_FILE = "update_status.json";

enum class UpdateStatusKind {
    None,        ///< no status file
    Unreadable,  ///< a status file that is not a JSON object
    Installed,   ///< "success" true; `version` is the installed version
    Failed,      ///< otherwise; `error` is the updater's reason
};

struct UpdateStatus {
    UpdateStatusKind kind = UpdateStatusKind::None;
    std::string version;
    std::string error;
};

/// Reads the status file of `app_dir`; when one was there, deletes it and the
/// updater (failures to delete are ignored).
UpdateStatus take_update_status(const std::filesystem::path& app_dir);

}  // namespace kvx
