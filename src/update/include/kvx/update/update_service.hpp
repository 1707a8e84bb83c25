#pragma once
// The program's self-update. The service reads the server's manifest, compares
// the version offered with the running one, downloads the updater and, once its
// SHA-256 matches the manifest, starts it with the program's process id; the
// updater replaces the program after it has ended and leaves a status file.
//
// Where requests go is configuration, never the manifest: the manifest lies
// under the server's base address (a build setting, VELT_KVX_UPDATE_URL in the
// environment overrides it), and an updater address outside that base is refused.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/update/https_fetch.hpp"
#include "kvx/update/update_manifest.hpp"

namespace kvx {

inline constexpr std::string_view UPDATE_USER_AGENT = "VELT-KVX-Updater/1.0";
inline constexpr const char* UPDATER_FILE = "updater.exe";

struct LocalVersion {
    std::string app;
    std::string version;
};

struct UpdateCheck {
    bool available = false;
    LocalVersion local;
    UpdateManifest remote;
};

struct UpdateServiceOptions {
    /// The server's base address, ending in "/"; the manifest is "manifest.json" in it.
    std::string base_url;
    /// Certificate authorities to trust (empty: the system's).
    std::filesystem::path ca_file;
    FetchLimits manifest_limits{std::chrono::seconds(15), 1u << 20};
    FetchLimits updater_limits{std::chrono::seconds(30), 256u << 20};
};

/// The configured options: the build's base address, or VELT_KVX_UPDATE_URL when
/// set; VELT_KVX_UPDATE_CA names a certificate file to trust instead of the system's.
UpdateServiceOptions default_update_options();

/// Starts a program without waiting for it: (program, arguments).
using UpdaterLauncher = std::function<void(const std::filesystem::path&, const std::vector<std::string>&)>;

class UpdateService {
public:
    /// Throws UpdateError (Check) when the base address is not an https URL whose
    /// path ends in "/".
    explicit UpdateService(UpdateServiceOptions options = default_update_options());

    const std::string& manifest_url() const { return manifest_url_; }

    LocalVersion load_local_version() const;
    UpdateManifest load_remote_manifest() const;
    /// Fails with "Manifest app mismatch: ..." when the manifest is for another program.
    UpdateCheck check_update() const;

    /// Downloads the manifest's updater into a temporary file of `app_dir`, checks
    /// its SHA-256 and only then puts it in place as "updater.exe"; answers its path.
    std::filesystem::path ensure_updater(const UpdateManifest& manifest, const std::filesystem::path& app_dir) const;

    /// Starts "updater.exe" of `app_dir` through `launch` with "--manifest-url",
    /// "--app-dir", "--exe" and "--pid".
    void start_updater(const std::filesystem::path& app_dir, std::string_view exe_name, long pid,
                       const UpdaterLauncher& launch) const;

    /// The updater's address: "updater_url" resolved against the base address; it
    /// must lie under the base address (same scheme, host and port, path below it).
    std::string updater_url(const UpdateManifest& manifest) const;

private:
    FetchOptions fetch_options() const;

    UpdateServiceOptions options_;
    UrlParts base_;
    std::string manifest_url_;
};

}  // namespace kvx
