#pragma once
// Local copies of every file received from the device or about to be replaced
// on it: bkp_dev/YYYYMMDD/ under the program folder, or under the per-user
// data folder when the program folder cannot be written (an installed
// program), one file per record, named
// by time, kind, device version, address and the record's own name. A backup
// never overwrites another: a second one of the same name within the same
// second is numbered (..._INIT_2.CID).
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

/// A file to back up (or received from the device).
struct BackupFileRecord {
    std::string file_name;
    std::string data;
};

class DeviceBackupService {
public:
    static constexpr std::string_view BACKUP_DIR_NAME = "bkp_dev";
    using LocalClock = std::function<std::tm()>;

    /// `clock` gives the local time; the machine's clock by default. Backups
    /// go to bkp_dev in `app_dir`.
    explicit DeviceBackupService(std::filesystem::path app_dir, LocalClock clock = {});

    /// The folder new backups go under: the program folder when bkp_dev can be
    /// written there, else the per-user data folder.
    static std::filesystem::path default_root();
    /// Every folder backups may be under, the program folder first: backups
    /// written by an older copy in the program folder are still found.
    static std::vector<std::filesystem::path> roots();
    /// The backup folder (bkp_dev) under `root`.
    static std::filesystem::path backup_dir(const std::filesystem::path& root);

    /// Files received by a download: HHMMSS_D{version}_{address}_{stem}{suffix}.
    std::vector<std::filesystem::path> save_download_files(const std::vector<BackupFileRecord>& files,
                                                           std::optional<std::string> device_version_hex,
                                                           std::optional<std::string> ip_address = {}) const;
    /// Files saved before a factory reset: HHMMSS_rst_{address}_{stem}{suffix}.
    std::vector<std::filesystem::path> save_factory_reset_files(const std::vector<BackupFileRecord>& files,
                                                                std::optional<std::string> ip_address = {}) const;

    /// Removes the day folders of bkp_dev dated `keep_days` or more days before
    /// today (so 1 keeps only today's folder). Only folders named as a date
    /// (YYYYMMDD) are touched. Answers the removed folders; a folder that
    /// cannot be removed is reported in `errors` and the others still go.
    struct PruneResult {
        std::vector<std::filesystem::path> removed;
        std::vector<std::string> errors;
    };
    PruneResult prune_old_backups(int keep_days) const;

    /// Trims the text and replaces every run of characters other than ASCII
    /// letters, digits, "_", "." and "-" by one "_"; empty becomes "unknown".
    static std::string safe_part(std::string_view text);

private:
    std::vector<std::filesystem::path> save(const std::vector<BackupFileRecord>& files, const std::string& middle,
                                            std::string_view default_name) const;

    std::filesystem::path app_dir_;
    LocalClock clock_;
};

}  // namespace kvx
