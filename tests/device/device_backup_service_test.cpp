#include <gtest/gtest.h>

#include <filesystem>

#include "kvx/core/atomic_file.hpp"
#include "kvx/device/device_backup_service.hpp"

namespace kvx {
namespace {
namespace fs = std::filesystem;

class BackupTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kvx_backup_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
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
    auto paths = service_at(14, 5, 9).save_download_files({{"0E0D0203.104", "abc"}}, "0e0d0203", "192.168.0.10");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], dir / "bkp_dev" / "20250301" / "140509_D0E0D0203_192_168_0_10_0E0D0203.104");
    EXPECT_EQ(read_file_bytes(paths[0]), "abc");
}

TEST_F(BackupTest, UnknownVersionAndAddress) {
    auto paths = service_at(14, 5, 9).save_download_files({{"INIT.CID", "x"}}, std::nullopt);
    EXPECT_EQ(paths.at(0).filename(), "140509_DUNKNOWN_unknown_INIT.CID");
}

TEST_F(BackupTest, FactoryResetNamesShareOneStampAndOverwrite) {
    auto service = service_at(9, 0, 1);
    auto paths = service.save_factory_reset_files({{"a b.cid", "1"}, {"noext", "2"}, {"", "3"}}, "10.0.0.1");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].filename(), "090001_rst_10_0_0_1_a_b.cid");
    EXPECT_EQ(paths[1].filename(), "090001_rst_10_0_0_1_noext.bin");
    EXPECT_EQ(paths[2].filename(), "090001_rst_10_0_0_1_config.bkp");
    service.save_factory_reset_files({{"a b.cid", "new"}}, "10.0.0.1");
    EXPECT_EQ(read_file_bytes(paths[0]), "new");
}

TEST_F(BackupTest, EmptyInputWritesNothing) {
    EXPECT_TRUE(service_at(1, 2, 3).save_download_files({}, "0E0D0203", "1.2.3.4").empty());
    EXPECT_FALSE(fs::exists(dir / "bkp_dev"));
}

TEST(BackupSafePart, RunsOfOtherCharactersBecomeOneUnderscore) {
    EXPECT_EQ(DeviceBackupService::safe_part("  a b//c.d-e_f  "), "a_b_c.d-e_f");
    EXPECT_EQ(DeviceBackupService::safe_part("   "), "unknown");
    EXPECT_EQ(DeviceBackupService::safe_part("Київ"), "_");
    EXPECT_EQ(DeviceBackupService::safe_part("../x"), ".._x");
}

}  // namespace
}  // namespace kvx
