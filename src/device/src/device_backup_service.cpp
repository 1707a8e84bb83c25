/*
 * Writes copies of device files into a folder per day and deletes day folders that have grown too
 * old. The two save_ calls with a purpose in their name only build the middle of the file name and
 * a default name; save does the rest, taking the day folder and the time prefix from one clock
 * reading. prune_old_backups reads the folder names back as dates, so the YYYYMMDD form written by
 * save and the form accepted by folder_date must change together.
 */
#include "kvx/device/device_backup_service.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <date/date.h>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/paths.hpp"

namespace kvx {
namespace fs = std::filesystem;

namespace {

std::tm machine_local_time() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Fixed ASCII ranges keep the result independent of the locale. Path separators, colons and bytes
// above 127 fall outside them, so safe_part replaces them.
bool is_safe_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string address_part(const std::optional<std::string>& ip_address) {
    std::string address = ip_address && !ip_address->empty() ? *ip_address : "unknown";
    for (char& c : address)
        if (c == '.') c = '_';
    return DeviceBackupService::safe_part(address);
}

// The first free name of stem + suffix, stem_2 + suffix, stem_3 + suffix, ...
fs::path unused_name(const fs::path& folder, const std::string& stem, const std::string& suffix) {
    fs::path target = folder / (stem + suffix);
    // Records of one save call share a time prefix, so this search also separates two records with
    // the same name: the earlier one is already on disk.
    for (int n = 2; fs::exists(target); ++n) target = folder / (stem + "_" + std::to_string(n) + suffix);
    return target;
}

std::optional<date::sys_days> folder_date(const std::string& name) {
    if (name.size() != 8 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // The digit test above means stoi cannot throw here.
    const date::year_month_day ymd{date::year{std::stoi(name.substr(0, 4))},
                                   date::month{static_cast<unsigned>(std::stoi(name.substr(4, 2)))},
                                   date::day{static_cast<unsigned>(std::stoi(name.substr(6, 2)))}};
    // Eight digits need not be a day: "20240230" gets this far and is rejected.
    if (!ymd.ok()) return std::nullopt;
    return date::sys_days(ymd);
}

}  // namespace

DeviceBackupService::DeviceBackupService(fs::path app_dir, LocalClock clock)
    : app_dir_(std::move(app_dir)), clock_(clock ? std::move(clock) : LocalClock(machine_local_time)) {}

fs::path DeviceBackupService::default_root() { return writable_data_dir(BACKUP_DIR_NAME); }

std::vector<fs::path> DeviceBackupService::roots() { return data_dir_candidates(); }

fs::path DeviceBackupService::backup_dir(const fs::path& root) { return root / BACKUP_DIR_NAME; }

std::string DeviceBackupService::safe_part(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // A run of unsafe characters becomes a single underscore, so "a b/ c" gives "a_b_c".
    // Underscores already in the text are kept as they are.
    std::string out;
    bool in_run = false;
    for (char c : text) {
        if (is_safe_char(c)) {
            out += c;
            in_run = false;
        } else if (!in_run) {
            out += '_';
            in_run = true;
        }
    }
    return out.empty() ? "unknown" : out;
}

std::vector<fs::path> DeviceBackupService::save(const std::vector<BackupFileRecord>& files,
                                                const std::string& middle, std::string_view default_name) const {
    std::vector<fs::path> written;
    // Leaving before the folder is created avoids an empty day folder.
    if (files.empty()) return written;
    const std::tm now = clock_();  // one time stamp for every file of the call
    char day[48], time[48];
    std::snprintf(day, sizeof day, "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    std::snprintf(time, sizeof time, "%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
    const fs::path folder = backup_dir(app_dir_) / day;
    fs::create_directories(folder);
    for (const auto& record : files) {
        // Only the last path component of the record's name counts.
        fs::path name = fs::path(record.file_name.empty() ? std::string(default_name) : record.file_name).filename();
        std::string suffix = name.extension().string();
        if (suffix.empty()) suffix = ".bin";
        // Stem and suffix are cleaned separately so that the number of a repeated name lands
        // before the suffix. With time 142530 and middle "_rst_10_0_0_5_", "cfg.v1.bin" becomes
        // "142530_rst_10_0_0_5_cfg.v1.bin".
        const fs::path target =
            unused_name(folder, std::string(time) + middle + safe_part(name.stem().string()), safe_part(suffix));
        // If this throws, the files written earlier in the call stay on disk, but their paths are
        // not returned.
        write_file_atomic(target, record.data);
        written.push_back(target);
    }
    return written;
}

DeviceBackupService::PruneResult DeviceBackupService::prune_old_backups(int keep_days) const {
    PruneResult result;
    const fs::path root = backup_dir(app_dir_);
    std::error_code ec;
    // A keep_days below 1 turns pruning off, so today's folder can never be chosen for removal.
    if (keep_days < 1 || !fs::is_directory(root, ec)) return result;
    const std::tm now = clock_();
    const date::sys_days today{date::year{now.tm_year + 1900} / (now.tm_mon + 1) / now.tm_mday};
    // Today counts as one of the kept days: on 10 March with keep_days 7 the limit is 4 March, and
    // the folder of 3 March goes.
    const date::sys_days oldest_kept = today - date::days{keep_days - 1};
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const auto day = folder_date(entry.path().filename().string());
        // is_directory follows links, hence the separate link test: a link named like a date is
        // left alone.
        if (!day || *day >= oldest_kept || !entry.is_directory(ec) || entry.is_symlink(ec)) continue;
        // A folder that cannot be removed is recorded and the loop goes on with the others.
        fs::remove_all(entry.path(), ec);
        if (ec)
            result.errors.push_back(entry.path().string() + ": " + ec.message());
        else
            result.removed.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting these names also puts them in date order.
    std::sort(result.removed.begin(), result.removed.end());
    return result;
}

std::vector<fs::path> DeviceBackupService::save_download_files(const std::vector<BackupFileRecord>& files,
                                                               std::optional<std::string> device_version_hex,
                                                               std::optional<std::string> ip_address) const {
    const std::string version = upper(safe_part(device_version_hex ? *device_version_hex : "unknown"));
    return save(files, "_D" + version + "_" + address_part(ip_address) + "_", "config.bin");
}

std::vector<fs::path> DeviceBackupService::save_factory_reset_files(const std::vector<BackupFileRecord>& files,
                                                                    std::optional<std::string> ip_address) const {
    return save(files, "_rst_" + address_part(ip_address) + "_", "config.bkp");
}

}  // namespace kvx
