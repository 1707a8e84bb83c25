#pragma once
// The three base locations of the program:
//  - the resource directory (read-only resources shipped beside the program),
//  - the program folder (the folder of the executable),
//  - the working directory (settings.json is opened relative to it).
// Shipped files (resources, template packages) are looked for in the program
// folder first and in the working directory after it, so the program works
// whichever folder it is started from.
//
// Files the program writes for the user (device backups, settings) go to the
// program folder while it can be written (a copy unpacked by the user, the
// build folder) and to the per-user folders of the XDG base directory rules
// when it cannot (an installed program under /usr).
#include <filesystem>
#include <string_view>
#include <vector>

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

/// The program's per-user data folder: $XDG_DATA_HOME/velt-kvx when
/// XDG_DATA_HOME holds an absolute path, else $HOME/.local/share/velt-kvx
/// (the home folder from the password database when HOME is unset or
/// relative). It is not created here.
std::filesystem::path user_data_dir();
/// The program's per-user configuration folder: $XDG_CONFIG_HOME/velt-kvx, else
/// $HOME/.config/velt-kvx, by the same rules.
std::filesystem::path user_config_dir();

/// True when the process may create files in `dir`, or may create `dir` in its
/// nearest existing parent folder.
bool can_write_in(const std::filesystem::path& dir);

/// The folder that holds `relative` (a folder the program writes, as
/// "bkp_dev"): the program folder when `relative` can be written there, else
/// user_data_dir().
std::filesystem::path writable_data_dir(std::string_view relative);
/// Every folder writable_data_dir can answer, the program folder first and
/// without repeats: where files written earlier are looked for.
std::vector<std::filesystem::path> data_dir_candidates();

}  // namespace kvx
