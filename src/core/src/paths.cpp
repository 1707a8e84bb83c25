#include "kvx/core/paths.hpp"

#include "kvx/core/constants.hpp"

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
}  // namespace

void init_program_location(const char* argv0) {
    std::error_code ec;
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
    return templates_dir() / fs::path(package_path).filename();
}

void set_templates_dir(const fs::path& dir) {
    if (dir.empty()) chosen_templates_dir().reset();
    else chosen_templates_dir() = dir;
}

}  // namespace kvx
