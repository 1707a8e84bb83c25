/*
 * Checks how take_update_status consumes the result file an updater leaves in a directory. Each
 * test fills its own temporary directory, calls the function and compares the returned status, the
 * names left on disk, or both. A status is expected to be reported once and then be gone.
 */
#include <gtest/gtest.h>

#include <kvx/testing/temp_dir.hpp>
#include <kvx/update/update_service.hpp>
#include <kvx/update/update_status.hpp>

namespace kvx {
namespace {

TEST(UpdateStatus, ReportsOnceAndRemovesStatusAndUpdater) {
    struct Case {
        const char* text;
        UpdateStatusKind kind;
        const char* version;
        const char* error;
    };
    // Only a JSON boolean true counts as Installed: a missing key or the string "true" gives
    // Failed, and absent fields come back empty. Malformed text, or valid JSON that is no object,
    // such as [true], gives Unreadable.
    const Case cases[] = {
        {R"({"success": true, "version": "2.0.11", "error": ""})", UpdateStatusKind::Installed, "2.0.11", ""},
        {R"({"success": false, "version": "2.0.10", "error": "VELT_KVX.exe is locked"})", UpdateStatusKind::Failed,
         "2.0.10", "VELT_KVX.exe is locked"},
        {R"({"version": "2.0.11"})", UpdateStatusKind::Failed, "2.0.11", ""},
        {R"({"success": "true"})", UpdateStatusKind::Failed, "", ""},
        {"{not json", UpdateStatusKind::Unreadable, "", ""},
        {"[true]", UpdateStatusKind::Unreadable, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kvx::testing::TempDir dir("update_status");
        dir.write(UPDATE_STATUS_FILE, c.text);
        dir.write(UPDATER_FILE, "MZ");
        dir.write("VELT_KVX.exe", "program");
        const UpdateStatus status = take_update_status(dir.path());
        EXPECT_EQ(status.kind, c.kind);
        EXPECT_EQ(status.version, c.version);
        EXPECT_EQ(status.error, c.error);
        // Cleanup must also follow Failed and Unreadable results, while the program itself
        // survives.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"VELT_KVX.exe"});
        EXPECT_EQ(take_update_status(dir.path()).kind, UpdateStatusKind::None);
    }
}

TEST(UpdateStatus, WithoutStatusFileTheUpdaterStays) {
    kvx::testing::TempDir dir("update_status");
    dir.write(UPDATER_FILE, "MZ");
    EXPECT_EQ(take_update_status(dir.path()).kind, UpdateStatusKind::None);
    EXPECT_EQ(dir.names(), std::vector<std::string>{UPDATER_FILE});
}

TEST(UpdateStatus, OversizedStatusFileIsUnreadable) {
    kvx::testing::TempDir dir("update_status");
    // Well-formed JSON with success true, so its length of over 100000 characters is what must
    // make it Unreadable.
    dir.write(UPDATE_STATUS_FILE, R"({"success": true, "error": ")" + std::string(100000, 'x') + "\"}");
    EXPECT_EQ(take_update_status(dir.path()).kind, UpdateStatusKind::Unreadable);
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace kvx
