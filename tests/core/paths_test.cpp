// Shipped files are found beside the program first and in the working folder
// after it, whichever folder the program was started from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

/// Sets an environment variable for one scope; the old value comes back after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(PathsTest, PerUserFoldersFollowTheBaseDirectoryRules) {
    const ScopedEnv home("HOME", (root / "home").c_str());
    struct Case {
        std::optional<std::string> data_home, config_home;
        fs::path data, config;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, root / "home/.local/share/velt-kvx", root / "home/.config/velt-kvx"},
        {(root / "xdg-data").string(), (root / "xdg-config").string(), root / "xdg-data/velt-kvx",
         root / "xdg-config/velt-kvx"},
        // Empty and relative values are ignored, as the rules say.
        {"", "relative/config", root / "home/.local/share/velt-kvx", root / "home/.config/velt-kvx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data_home.value_or("(unset)") + " / " + c.config_home.value_or("(unset)"));
        const ScopedEnv data("XDG_DATA_HOME", c.data_home ? c.data_home->c_str() : nullptr);
        const ScopedEnv config("XDG_CONFIG_HOME", c.config_home ? c.config_home->c_str() : nullptr);
        EXPECT_EQ(user_data_dir(), c.data);
        EXPECT_EQ(user_config_dir(), c.config);
        EXPECT_FALSE(fs::exists(c.data)) << "only named, never made";
    }
}

TEST_F(PathsTest, WrittenDataGoesToTheUserFolderWhenTheProgramFolderCannotBeWritten) {
    const ScopedEnv data("XDG_DATA_HOME", (root / "xdg-data").c_str());
    // The program folder can be written: its own folder, made later.
    EXPECT_TRUE(can_write_in(program / "bkp_dev/20250301"));
    EXPECT_EQ(writable_data_dir("bkp_dev"), program);
    EXPECT_EQ(data_dir_candidates(), (std::vector<fs::path>{program, root / "xdg-data/velt-kvx"}));

    // A folder below a file can never be made (a read-only installation
    // refuses the same way; the tests may run with every permission).
    touch(root / "installed");
    set_program_dir(root / "installed");
    EXPECT_FALSE(can_write_in(root / "installed/bkp_dev"));
    EXPECT_EQ(writable_data_dir("bkp_dev"), root / "xdg-data/velt-kvx");
    EXPECT_EQ(data_dir_candidates(), (std::vector<fs::path>{root / "installed", root / "xdg-data/velt-kvx"}));

    // The program running from the user folder itself: one candidate.
    set_program_dir(root / "xdg-data/velt-kvx");
    EXPECT_EQ(data_dir_candidates(), std::vector<fs::path>{root / "xdg-data/velt-kvx"});
}

}  // namespace
}  // namespace kvx
