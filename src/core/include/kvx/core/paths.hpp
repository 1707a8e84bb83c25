#pragma once
// The three base locations of the program:
//  - the resource directory (read-only resources shipped beside the program),
//  - the program folder (the folder of the executable),
//  - the working directory (settings.json is opened relative to it).
// Shipped files (resources, template packages) are looked for in the program
// folder first and in the working directory after it, so the program works
// whichever folder it is started from.
#include <filesystem>
#include <string_view>

namespace kvx {

/// Records the executable's folder (from /proc/self/exe, else argv[0]). Call once at start.
void init_program_location(const char* argv0);
/// Makes `dir` the program folder; an empty path forgets it again (the working
/// directory then stands in for it, as before init_program_location).
void set_program_dir(const std::filesystem::path& dir);

/// The folder holding the executable; the working directory when the program does
/// not run from its installed executable (init_program_location was not called).
std::filesystem::path get_app_dir();
std::filesystem::path app_base_dir();
std::filesystem::path app_path(std::string_view file_name = {});

/// `relative` in the program folder when it exists there, else `relative` itself,
/// which the working directory resolves.
std::filesystem::path shipped_path(std::string_view relative);

/// The resource directory: the value of the environment variable
/// VELT_KVX_RESOURCES when it is set, else "resources" as shipped_path finds it.
std::filesystem::path resource_dir();
std::filesystem::path resource_path(std::string_view relative);

/// The folder of the template packages: the one given to set_templates_dir, else
/// "templates" as shipped_path finds it.
std::filesystem::path templates_dir();
/// The template package named by `package_path` ("templates/iec104.pkg"): its file
/// name in templates_dir().
std::filesystem::path template_package_path(std::string_view package_path);
/// Makes `dir` the folder of the template packages (the command-line option); an
/// empty path goes back to the lookup.
void set_templates_dir(const std::filesystem::path& dir);

}  // namespace kvx
