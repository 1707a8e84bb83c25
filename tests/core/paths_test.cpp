// Shipped files are found beside the program first and in the working folder
// after it, whichever folder the program was started from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kvx/core/paths.hpp"

namespace kvx {
namespace {

namespace fs = std::filesystem;

struct PathsTest : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("kvx_paths_" + std::to_string(::getpid()));
    fs::path program = root / "program", working = root / "working";
    fs::path old_cwd = fs::current_path();

    void SetUp() override {
        fs::create_directories(program);
        fs::create_directories(working);
        fs::current_path(working);
        set_program_dir(program);
    }
    void TearDown() override {
        fs::current_path(old_cwd);
        set_program_dir({});
        fs::remove_all(root);
    }
    static void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
};

TEST_F(PathsTest, ProgramFolderFirstThenWorkingFolder) {
    // Neither folder holds it: the relative path, which names the working folder.
    EXPECT_EQ(templates_dir(), fs::path("templates"));
    EXPECT_EQ(template_package_path("templates/iec104.pkg"), fs::path("templates/iec104.pkg"));
    EXPECT_EQ(shipped_path("resources"), fs::path("resources"));

    touch(working / "templates/iec104.pkg");
    touch(working / "resources/png/logo.png");
    EXPECT_TRUE(fs::exists(template_package_path("templates/iec104.pkg")));
    EXPECT_TRUE(fs::exists(shipped_path("resources") / "png/logo.png"));

    touch(program / "templates/iec61850.pkg");
    touch(program / "resources/png/logo.png");
    EXPECT_EQ(templates_dir(), program / "templates");
    EXPECT_EQ(template_package_path("templates/iec61850.pkg"), program / "templates/iec61850.pkg");
    EXPECT_EQ(shipped_path("resources"), program / "resources");
}

TEST_F(PathsTest, ResourcesFollowTheEnvironmentWhenItNamesAFolder) {
    touch(program / "resources/png/logo.png");
    ::setenv("VELT_KVX_RESOURCES", (root / "elsewhere").c_str(), 1);
    EXPECT_EQ(resource_path("png/logo.png"), root / "elsewhere/png/logo.png");
    ::unsetenv("VELT_KVX_RESOURCES");
    EXPECT_EQ(resource_path("png/logo.png"), program / "resources/png/logo.png");
}

TEST_F(PathsTest, AChosenTemplatesFolderWins) {
    touch(program / "templates/iec104.pkg");
    set_templates_dir(root / "chosen");
    EXPECT_EQ(template_package_path("templates/iec104.pkg"), root / "chosen/iec104.pkg");
    set_templates_dir({});
}

}  // namespace
}  // namespace kvx
