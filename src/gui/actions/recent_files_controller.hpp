#pragma once
// The list of recently used configuration files in the settings: most recent
// first, no duplicates, at most `recent_config_files_limit` entries. Changed in
// memory; the settings file is written when the settings are next saved.
#include <string>
#include <string_view>
#include <vector>

#include <kvx/core/app_settings.hpp>

namespace kvx::gui {

class RecentFilesController {
public:
    static void add(AppSettings& settings, std::string_view file_path);
    static void remove(AppSettings& settings, std::string_view file_path);
    static std::vector<std::string> get(const AppSettings& settings);
};

}  // namespace kvx::gui
