/*
 * Finds out whether a newer program version is offered, fetches the updater and launches it. The
 * constructor checks the base address and derives the manifest address from it; later calls rely
 * on both. check_update returns the remote manifest, which ensure_updater needs to download and
 * verify the updater, and start_updater then expects that file in the same folder. The updater is
 * handed the manifest address, not the manifest already read.
 */
#include "kvx/update/update_service.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "kvx/core/constants.hpp"
#include "kvx/packages/sha256.hpp"
#include "kvx/update/update_error.hpp"

namespace kvx {
namespace {

[[noreturn]] void bad(const std::string& text) { throw UpdateError(UpdateErrorKind::Check, text); }

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Whether a decoded path names a folder step ("." or "..") between its slashes
// or backslashes: a server that decodes escapes before it walks the path would
// climb out of the update folder.
bool has_dot_segment(std::string_view path) {
    std::size_t start = 0;
    // The bound includes path.size() so that an empty last segment ends the walk in the normal
    // way. For "a/.." the segments are "a" and "..": the second finds no further slash, std::min
    // cuts the end to 4, and start becomes 5, which stops the loop.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return true;
        start = end + 1;
    }
    return false;
}

std::string env_or(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? std::string(value) : fallback;
}

}  // namespace

UpdateServiceOptions default_update_options() {
    UpdateServiceOptions options;
    options.base_url = env_or("VELT_KVX_UPDATE_URL", KVX_UPDATE_BASE_URL);
    options.ca_file = env_or("VELT_KVX_UPDATE_CA", {});
    return options;
}

UpdateService::UpdateService(UpdateServiceOptions options) : options_(std::move(options)) {
    base_ = parse_url(options_.base_url);
    if (base_.scheme != "https") bad("Update server address must use https: " + options_.base_url);
    // updater_url tests paths by prefix, so the closing slash is needed: a base path "/kvx" would
    // also match "/kvx-other/file".
    if (base_.path.empty() || base_.path.back() != '/')
        bad("Update server address must end with \"/\": " + options_.base_url);
    manifest_url_ = resolve_url(options_.base_url, "manifest.json");
}

// Shared by the manifest request and the updater download, so both go out with the same user agent
// and CA file.
FetchOptions UpdateService::fetch_options() const {
    return FetchOptions{std::string(UPDATE_USER_AGENT), options_.ca_file};
}

LocalVersion UpdateService::load_local_version() const { return {std::string(NAME_APP), std::string(VER_APP)}; }

UpdateManifest UpdateService::load_remote_manifest() const {
    return parse_update_manifest(https_get(manifest_url_, fetch_options(), options_.manifest_limits));
}

UpdateCheck UpdateService::check_update() const {
    UpdateCheck check;
    check.local = load_local_version();
    check.remote = load_remote_manifest();
    // The names are compared before the versions, so a manifest for another program ends the check
    // however high its version is.
    if (check.remote.app != check.local.app)
        bad("Manifest app mismatch: local=" + check.local.app + ", remote=" + check.remote.app);
    // Equal versions leave this false, as does a remote version older than the local one.
    check.available = compare_versions(check.remote.version, check.local.version) > 0;
    return check;
}

// Resolves the address against the base first, so the manifest may give it relative or absolute,
// and judges only the resolved result. Scheme, host, port and path prefix must all be those of the
// base; hosts compare without regard to case.
std::string UpdateService::updater_url(const UpdateManifest& manifest) const {
    if (manifest.updater_url.empty()) bad("updater_url is missing in manifest");
    const std::string url = resolve_url(options_.base_url, manifest.updater_url);
    const UrlParts parts = parse_url(url);
    // The path is compared as written and as the server reads it, escapes decoded.
    if (parts.scheme != base_.scheme || lower(parts.host) != lower(base_.host) || parts.port != base_.port ||
        !parts.path.starts_with(base_.path) || !parts.decoded_path.starts_with(base_.decoded_path) ||
        has_dot_segment(parts.decoded_path))
        bad("updater_url is outside the update server: " + manifest.updater_url);
    return url;
}

std::filesystem::path UpdateService::ensure_updater(const UpdateManifest& manifest,
                                                    const std::filesystem::path& app_dir) const {
    const std::string url = updater_url(manifest);
    const std::filesystem::path target = app_dir / UPDATER_FILE;
    // The download lands beside the target and takes its place only once its
    // checksum matched, so no unchecked byte is ever found under the updater's name.
    const std::filesystem::path part = app_dir / (std::string(UPDATER_FILE) + ".part");
    https_download(url, part, fetch_options(), options_.updater_limits);
    // Takes the errors of the clean-up steps, so that a failed removal does not replace the error
    // being reported.
    std::error_code ignored;
    std::string digest;
    try {
        digest = sha256_file(part);
    } catch (const std::exception& e) {
        std::filesystem::remove(part, ignored);
        bad(e.what());
    }
    // Only the manifest's side is lowered, so the comparison relies on sha256_file giving
    // lowercase digits. A manifest without an updater checksum ends here as a mismatch.
    if (manifest.updater_sha256.empty() || lower(manifest.updater_sha256) != digest) {
        std::filesystem::remove(part, ignored);
        // An updater from an earlier run goes as well, so that start_updater does not find and
        // launch it after a mismatch.
        std::filesystem::remove(target, ignored);
        bad("updater.exe SHA256 mismatch");
    }
    std::error_code ec;
    // Both names lie in app_dir, so the rename stays in one folder and replaces an updater already
    // there.
    std::filesystem::rename(part, target, ec);
    if (ec) {
        std::filesystem::remove(part, ignored);
        bad("Cannot put the updater in place: " + ec.message());
    }
    // Adds the owner's execute bit to the permissions already set; a failure is not reported.
    std::filesystem::permissions(target, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add,
                                 ignored);
    return target;
}

void UpdateService::start_updater(const std::filesystem::path& app_dir, std::string_view exe_name, long pid,
                                  const UpdaterLauncher& launch) const {
    const std::filesystem::path updater = app_dir / UPDATER_FILE;
    if (!std::filesystem::is_regular_file(updater)) bad("Updater not found: " + updater.string());
    // Options and values alternate as separate strings, so a folder name with spaces stays one
    // item of the list.
    launch(updater, {"--manifest-url", manifest_url_, "--app-dir", app_dir.string(), "--exe", std::string(exe_name),
                     "--pid", std::to_string(pid)});
}

}  // namespace kvx
