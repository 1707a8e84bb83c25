#pragma once
// The three base locations of the program:
//  - the resource directory (read-only resources shipped beside the program),
//  - the program folder (the folder of the executable),
//  - the working directory (settings.json and templates/ are opened relative to it).
#include <filesystem>
#include <string_view>

namespace kvx {

/// Records the executable's path (argv[0] or /proc/self/exe). Call once at start.
void init_program_location(const char* argv0);

/// The folder holding the executable; the working directory when the program does
/// not run from its installed executable (init_program_location was not called).
std::filesystem::path get_app_dir();
std::filesystem::path app_base_dir();
std::filesystem::path app_path(std::string_view file_name = {});

/// The resource directory: "resources" beside the executable, or the value of the
/// environment variable VELT_KVX_RESOURCES when it is set.
std::filesystem::path resource_dir();
std::filesystem::path resource_path(std::string_view relative);

}  // namespace kvx
