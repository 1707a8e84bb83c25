#include "kvx/core/paths.hpp"

#include <cstdlib>
#include <optional>

namespace kvx {
namespace fs = std::filesystem;

namespace {
std::optional<fs::path>& program_dir() {
    static std::optional<fs::path> dir;
    return dir;
}
}  // namespace

void init_program_location(const char* argv0) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argv0) exe = fs::absolute(argv0, ec);
    if (!exe.empty()) program_dir() = fs::weakly_canonical(exe.parent_path(), ec);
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

fs::path resource_dir() {
    if (const char* env = std::getenv("VELT_KVX_RESOURCES"); env && *env) return fs::path(env);
    return get_app_dir() / "resources";
}

fs::path resource_path(std::string_view relative) { return resource_dir() / fs::path(relative); }

}  // namespace kvx
