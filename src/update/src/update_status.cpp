/*
 * Reads the result an updater left in the application folder and then clears it away.
 * take_update_status looks for the file, has read_status turn it into an UpdateStatus, and removes
 * both it and the updater, so that one run is not reported again at the next call. The removal
 * follows the reading whatever the result was, an unreadable file included.
 */
#include "kvx/update/update_status.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <system_error>

#include "kvx/core/json_text.hpp"
#include "kvx/update/update_service.hpp"

namespace kvx {
namespace {

// The updater writes three short keys; anything much larger is not its file.
constexpr std::uintmax_t MAX_STATUS_BYTES = 64 * 1024;

UpdateStatus read_status(const std::filesystem::path& file) {
    // The early returns below hand this back unchanged: no size, too large, not JSON, or not an
    // object.
    UpdateStatus status{UpdateStatusKind::Unreadable, {}, {}};
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > MAX_STATUS_BYTES) return status;
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    nlohmann::json root;
    try {
        root = parse_json<nlohmann::json>(text);
    } catch (const JsonError&) {
        return status;
    }
    if (!root.is_object()) return status;
    auto text_of = [&root](const char* key) {
        const auto it = root.find(key);
        return it != root.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto success = root.find("success");
    // Only a boolean true means Installed. A missing key, false or the string "true" gives Failed,
    // since the file itself was readable.
    status.kind = success != root.end() && success->is_boolean() && success->get<bool>() ? UpdateStatusKind::Installed
                                                                                       : UpdateStatusKind::Failed;
    status.version = text_of("version");
    status.error = text_of("error");
    return status;
}

}  // namespace

UpdateStatus take_update_status(const std::filesystem::path& app_dir) {
    const std::filesystem::path file = app_dir / UPDATE_STATUS_FILE;
    std::error_code ec;
    // Without a status file the result is a default UpdateStatus, and an updater in the folder is
    // left alone.
    if (!std::filesystem::exists(file, ec)) return {};
    const UpdateStatus status = read_status(file);
    std::filesystem::remove(file, ec);
    std::filesystem::remove(app_dir / UPDATER_FILE, ec);
    return status;
}

}  // namespace kvx
