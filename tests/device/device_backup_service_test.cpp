/*
 * Tests how DeviceBackupService names, numbers, prunes and places backup files, using real folders
 * below the system's temporary directory. The fixture gives each of its tests an empty folder and
 * builds services whose clock stands still on 1 March 2025, so names and age limits can be
 * compared exactly. Files are saved under the service's root in bkp_dev and a folder for the day.
 * The test of the default root changes the environment and the program folder, which the whole
 * process shares, and sets both again at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/paths.hpp"
#include "kvx/device/device_backup_service.hpp"

namespace kvx {
namespace {
namespace fs = std::filesystem;

class BackupTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs apart.
        dir = fs::temp_directory_path() / ("kvx_backup_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left; a missing folder is
        // no error.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The clock is called after this function has returned, so the lambda captures the time by
    // value. tm counts years from 1900 and months from 0: 125 and 2 mean March 2025.
    DeviceBackupService service_at(int hour, int minute, int second) {
        return DeviceBackupService(dir, [=] {
            std::tm t{};
            t.tm_year = 125;
            t.tm_mon = 2;
            t.tm_mday = 1;
            t.tm_hour = hour;
            t.tm_min = minute;
            t.tm_sec = second;
            return t;
        });
    }
    fs::path dir;
};

TEST_F(BackupTest, DownloadNameFollowsTheRules) {
    // The version goes in lower case and comes out upper case in the name; the dots of the address
    // become underscores.
    auto paths = service_at(14, 5, 9).save_download_files({{"0E0D0203.104", "abc"}}, "0e0d0203", "192.168.0.10");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], dir / "bkp_dev" / "20250301" / "140509_D0E0D0203_192_168_0_10_0E0D0203.104");
    EXPECT_EQ(read_file_bytes(paths[0]), "abc");
}

TEST_F(BackupTest, UnknownVersionAndAddress) {
    auto paths = service_at(14, 5, 9).save_download_files({{"INIT.CID", "x"}}, std::nullopt);
    EXPECT_EQ(paths.at(0).filename(), "140509_DUNKNOWN_unknown_INIT.CID");
}

// The returned paths keep the order of the input. A space turns into an underscore, and a name
// without an extension gets .bin.
TEST_F(BackupTest, FactoryResetNamesShareOneStamp) {
    auto service = service_at(9, 0, 1);
    auto paths = service.save_factory_reset_files({{"a b.cid", "1"}, {"noext", "2"}, {"", "3"}}, "10.0.0.1");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].filename(), "090001_rst_10_0_0_1_a_b.cid");
    EXPECT_EQ(paths[1].filename(), "090001_rst_10_0_0_1_noext.bin");
    EXPECT_EQ(paths[2].filename(), "090001_rst_10_0_0_1_config.bkp");
}

// The clock never moves, so all three saves want the same name. The number goes before the
// extension and starts at 2.
TEST_F(BackupTest, SameSecondBackupsAreNumberedInsteadOfOverwritten) {
    auto service = service_at(9, 0, 1);
    const auto first = service.save_download_files({{"INIT.CID", "original"}}, "0E0D0203", "10.0.0.1");
    const auto second = service.save_download_files({{"INIT.CID", "second"}}, "0E0D0203", "10.0.0.1");
    const auto third = service.save_download_files({{"INIT.CID", "third"}}, "0E0D0203", "10.0.0.1");
    EXPECT_EQ(first.at(0).filename(), "090001_D0E0D0203_10_0_0_1_INIT.CID");
    EXPECT_EQ(second.at(0).filename(), "090001_D0E0D0203_10_0_0_1_INIT_2.CID");
    EXPECT_EQ(third.at(0).filename(), "090001_D0E0D0203_10_0_0_1_INIT_3.CID");
    EXPECT_EQ(read_file_bytes(first.at(0)), "original");
    EXPECT_EQ(read_file_bytes(third.at(0)), "third");
}

TEST_F(BackupTest, PruningRemovesDayFoldersOlderThanTheSetting) {
    // Today is 1 March 2025; a setting of 10 days keeps 20 February onwards.
    const fs::path root = dir / "bkp_dev";
    // 20250230 looks like a day but is no date in the calendar, so it must stay, as must notes.
    for (const char* name : {"20250301", "20250220", "20250219", "20241231", "notes", "20250230"})
        fs::create_directories(root / name);
    write_file_atomic(root / "20250219" / "x.cid", "old");
    // Old enough by its name, but a plain file, so pruning leaves it.
    write_file_atomic(root / "20250101", "a file, not a day folder");
    const auto result = service_at(12, 0, 0).prune_old_backups(10);
    EXPECT_TRUE(result.errors.empty());
    // Today counts as one of the 10 days: 20 to 28 February are nine, 1 March is the tenth. So 19
    // February goes, with the file inside it. The oldest folder is listed first.
    EXPECT_EQ(result.removed, (std::vector<fs::path>{root / "20241231", root / "20250219"}));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root)) left.push_back(e.path().filename().string());
    // directory_iterator has no fixed order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"20250101", "20250220", "20250230", "20250301", "notes"}));
    // A setting of 1 keeps today alone.
    EXPECT_EQ(service_at(12, 0, 0).prune_old_backups(1).removed, (std::vector<fs::path>{root / "20250220"}));
}

TEST_F(BackupTest, PruningWithoutBackupsDoesNothing) {
    EXPECT_TRUE(service_at(12, 0, 0).prune_old_backups(10).removed.empty());
    // Looking for old backups must not create the folder.
    EXPECT_FALSE(fs::exists(dir / "bkp_dev"));
}

TEST_F(BackupTest, EmptyInputWritesNothing) {
    EXPECT_TRUE(service_at(1, 2, 3).save_download_files({}, "0E0D0203", "1.2.3.4").empty());
    EXPECT_FALSE(fs::exists(dir / "bkp_dev"));
}

TEST_F(BackupTest, AnInstalledProgramKeepsBackupsInTheUserDataFolder) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because setenv may invalidate the pointer that getenv returned. Later on,
    // old only tells whether the variable was set.
    const std::string kept = old ? old : "";
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    // The program folder is writable: backups beside the program, as always.
    set_program_dir(dir / "program");
    EXPECT_EQ(DeviceBackupService::default_root(), dir / "program");
    // A program folder in which bkp_dev cannot be made (below a file here; a
    // read-only /usr for an installed program): the per-user data folder.
    write_file_atomic(dir / "installed", "a file");
    set_program_dir(dir / "installed");
    const fs::path user = dir / "data" / "velt-kvx";
    EXPECT_EQ(DeviceBackupService::default_root(), user);
    const auto saved = DeviceBackupService(DeviceBackupService::default_root())
                           .save_download_files({{"INIT.CID", "cid"}}, "0E0D0203", "10.0.0.1");
    ASSERT_EQ(saved.size(), 1u);
    // Two steps up from the file: the day folder, then bkp_dev.
    EXPECT_EQ(saved[0].parent_path().parent_path(), DeviceBackupService::backup_dir(user));
    // Both places are looked at (pruning), the program folder first.
    EXPECT_EQ(DeviceBackupService::roots(), (std::vector<fs::path>{dir / "installed", user}));
    set_program_dir({});
    if (old) ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

// Letters, digits, dots, hyphens and underscores stay, and spaces at the ends are dropped. The
// four Cyrillic letters are one run and give a single underscore.
TEST(BackupSafePart, RunsOfOtherCharactersBecomeOneUnderscore) {
    EXPECT_EQ(DeviceBackupService::safe_part("  a b//c.d-e_f  "), "a_b_c.d-e_f");
    EXPECT_EQ(DeviceBackupService::safe_part("   "), "unknown");
    EXPECT_EQ(DeviceBackupService::safe_part("Київ"), "_");
    EXPECT_EQ(DeviceBackupService::safe_part("../x"), ".._x");
}

}  // namespace
}  // namespace kvx
