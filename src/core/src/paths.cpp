/*
 * Finds the folders for program files, resources, templates and per-user data and settings. The
 * program and templates folders are kept in static optionals that the setters fill; while unset,
 * the current directory and the shipped templates are used. Shipped files are looked for in the
 * program folder first, then relative to the current directory.
 */
#include "kvx/core/paths.hpp"

#include "kvx/core/constants.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace kvx {
namespace fs = std::filesystem;

namespace {
std::optional<fs::path>& program_dir() {
    static std::optional<fs::path> dir;
    return dir;
}

std::optional<fs::path>& chosen_templates_dir() {
    static std::optional<fs::path> dir;
    return dir;
}

/// The folder name of the program inside the per-user base folders.
constexpr std::string_view USER_DIR_NAME = "velt-kvx";

/// An environment value that is an absolute path; the XDG rules ignore empty
/// and relative values.
std::optional<fs::path> absolute_env_path(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

fs::path home_dir() {
    if (auto home = absolute_env_path("HOME")) return *home;
    // Asked when HOME is unset, empty or relative; an account entry without a folder falls through
    // to the temporary one.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
    return fs::temp_directory_path();  // no home at all (a service account): still a folder of its own below
}

/// $variable, else $HOME/fallback; then the program's folder name.
fs::path user_base_dir(const char* variable, const char* fallback) {
    const auto base = absolute_env_path(variable);
    // With XDG_DATA_HOME unset and HOME=/home/u, the data folder is /home/u/.local/share/velt-kvx.
    return (base ? *base : home_dir() / fallback) / USER_DIR_NAME;
}
}  // namespace

void init_program_location(const char* argv0) {
    std::error_code ec;
    // The link names the running binary whatever argv0 says. The argv0 fallback is resolved
    // against the current directory, so it relies on that not having changed since the start.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argv0) exe = fs::absolute(argv0, ec);
    if (!exe.empty()) set_program_dir(exe.parent_path());
}

void set_program_dir(const fs::path& dir) {
    if (dir.empty()) {
        program_dir().reset();
        return;
    }
    std::error_code ec;
    // Resolves links in the part that exists and accepts a missing tail; on an error the folder is
    // kept as given.
    const fs::path canonical = fs::weakly_canonical(dir, ec);
    program_dir() = ec ? dir : canonical;
}

fs::path get_app_dir() {
    if (program_dir()) return *program_dir();
    return fs::current_path();
}

fs::path app_base_dir() {
    std::error_code ec;
    auto p = fs::weakly_canonical(get_app_dir(), ec);
    return ec ? get_app_dir() : p;
}

fs::path app_path(std::string_view file_name) {
    return file_name.empty() ? get_app_dir() : get_app_dir() / fs::path(file_name);
}

fs::path shipped_path(std::string_view relative) {
    std::error_code ec;
    fs::path in_program = get_app_dir() / fs::path(relative);
    if (fs::exists(in_program, ec)) return in_program;
    // Returned without a check, so the caller may get a path that does not exist.
    return fs::path(relative);
}

fs::path resource_dir() {
    if (const char* env = std::getenv("VELT_KVX_RESOURCES"); env && *env) return fs::path(env);
    return shipped_path("resources");
}

fs::path resource_path(std::string_view relative) { return resource_dir() / fs::path(relative); }

fs::path templates_dir() {
    if (chosen_templates_dir()) return *chosen_templates_dir();
    return shipped_path(TEMPLATES_DIR);
}

fs::path template_package_path(std::string_view package_path) {
    // Only the file name is kept: "old/place/a.zip" is looked for as a.zip directly in the
    // templates folder.
    return templates_dir() / fs::path(package_path).filename();
}

void set_templates_dir(const fs::path& dir) {
    if (dir.empty()) chosen_templates_dir().reset();
    else chosen_templates_dir() = dir;
}

fs::path user_data_dir() { return user_base_dir("XDG_DATA_HOME", ".local/share"); }

fs::path user_config_dir() { return user_base_dir("XDG_CONFIG_HOME", ".config"); }

bool can_write_in(const fs::path& dir) {
    std::error_code ec;
    fs::path existing = fs::absolute(dir, ec);
    if (ec) return false;
    // A folder still to be made is made in its nearest existing parent.
    while (!fs::exists(existing, ec)) {
        // The parent of the root is the root itself, so without this exit the loop would not end.
        if (!existing.has_relative_path()) return false;
        existing = existing.parent_path();
    }
    // Making an entry in a folder takes both write and search permission. A plain file as nearest
    // existing parent gives false.
    return fs::is_directory(existing, ec) && ::access(existing.c_str(), W_OK | X_OK) == 0;
}

fs::path writable_data_dir(std::string_view relative) {
    const fs::path program = get_app_dir();
    // The subfolder is tested but the base folder is returned; the caller appends the relative
    // part.
    return can_write_in(program / fs::path(relative)) ? program : user_data_dir();
}

std::vector<fs::path> data_dir_candidates() {
    std::vector<fs::path> dirs{get_app_dir()};
    const fs::path user = user_data_dir();
    std::error_code ec;
    // equivalent() reports an error and false for missing folders, so the plain comparison is what
    // catches two equal paths not yet made.
    if (!fs::equivalent(dirs.front(), user, ec) && dirs.front() != user) dirs.push_back(user);
    return dirs;
}

}  // namespace kvx
