/*
 * Passes the recent-files list and its limit from the settings to the shared list rules.
 */
#include "actions/recent_files_controller.hpp"

#include <kvx/core/config_file_rules.hpp>

namespace kvx::gui {

void RecentFilesController::add(AppSettings& settings, std::string_view file_path) {
    recent_files_add(settings.recent_config_files, file_path, settings.recent_config_files_limit);
}

void RecentFilesController::remove(AppSettings& settings, std::string_view file_path) {
    recent_files_remove(settings.recent_config_files, file_path);
}

std::vector<std::string> RecentFilesController::get(const AppSettings& settings) {
    // Returns a copy, so the caller's list does not change with later additions or removals.
    return settings.recent_config_files;
}

}  // namespace kvx::gui
