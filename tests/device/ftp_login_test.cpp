// Where the device's FTP login comes from: environment, a private login file,
// factory defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "kvx/core/atomic_file.hpp"
#include "kvx/device/ftp_login.hpp"

namespace kvx {
namespace {
namespace fs = std::filesystem;

// Sets (or clears) the login variables for one test and puts them back after.
class LoginEnvironment : public testing::Test {
protected:
    // Takes the machine's own settings out of play: the three variables are saved and cleared,
    // then the file variable is pointed at a path in a fresh directory. The process id in its name
    // keeps parallel runs apart.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kvx_login_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const char* name : {FTP_USER_ENV, FTP_PASSWORD_ENV, FTP_LOGIN_FILE_ENV}) {
            // The value is copied into a string because the pointer from getenv may not stay valid
            // after the variable is removed.
            if (const char* v = std::getenv(name)) saved[name] = v;
            ::unsetenv(name);
        }
        file = dir / "login.json";
        ::setenv(FTP_LOGIN_FILE_ENV, file.c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {FTP_USER_ENV, FTP_PASSWORD_ENV, FTP_LOGIN_FILE_ENV}) {
            // A variable missing from the saved map was not set before and is removed again. One
            // that was set but empty is in the map and comes back empty.
            auto it = saved.find(name);
            if (it == saved.end())
                ::unsetenv(name);
            else
                ::setenv(name, it->second.c_str(), 1);
        }
        fs::remove_all(dir);
    }
    // The mode is set after writing, so the umask of the test run has no influence on it.
    void write_login(const std::string& json, mode_t mode) {
        write_file_atomic(file, json);
        ::chmod(file.c_str(), mode);
    }
    fs::path dir, file;
    std::map<std::string, std::string> saved;
};

// The file variable names a file that does not exist, which counts as no file and not as an error.
TEST_F(LoginEnvironment, WithoutFileOrVariablesTheFactoryUserIsUsed) {
    const FtpLogin login = FtpLogin::configured();
    EXPECT_EQ(login.username, "Admin");
    EXPECT_EQ(login.password, "");
}

TEST_F(LoginEnvironment, PrivateFileGivesTheLoginAndVariablesOverrideIt) {
    write_login(R"({"username": "site", "password": "s3cret"})", 0600);
    FtpLogin login = FtpLogin::configured();
    EXPECT_EQ(login.username, "site");
    EXPECT_EQ(login.password, "s3cret");
    ::setenv(FTP_PASSWORD_ENV, "from-env", 1);
    // The login is read afresh at each call, and each variable replaces only its own field: the
    // user name still comes from the file.
    login = FtpLogin::configured();
    EXPECT_EQ(login.username, "site");
    EXPECT_EQ(login.password, "from-env");
}

TEST_F(LoginEnvironment, FileOthersMayReadOrThatIsNotAnObjectIsRefused) {
    struct Case {
        const char* json;
        mode_t mode;
        const char* error;
    };
    // Group write access (0620) is refused just like read access for everyone (0644). Text that
    // does not parse gets the same message as valid JSON of the wrong kind.
    const Case cases[] = {
        {R"({"password": "s3cret"})", 0644, "may be read or changed by other users"},
        {R"({"password": "s3cret"})", 0620, "may be read or changed by other users"},
        {R"(["s3cret"])", 0600, "is not a JSON object"},
        {R"({"password": "s3cret)", 0600, "is not a JSON object"},
        {R"({"password": 5})", 0600, "\"password\" must be a text"},
    };
    for (const auto& c : cases) {
        write_login(c.json, c.mode);
        try {
            FtpLogin::configured();
            ADD_FAILURE() << c.json;
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.error), std::string::npos) << text;
            // The message must not quote the file, even when parsing stops in the middle of the
            // password.
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        }
    }
}

TEST_F(LoginEnvironment, BothVariablesSetNeedNoFile) {
    write_login("{}", 0644);  // would be refused if it were read
    ::setenv(FTP_USER_ENV, "u", 1);
    ::setenv(FTP_PASSWORD_ENV, "p", 1);
    const FtpLogin login = FtpLogin::configured();
    EXPECT_EQ(login.username, "u");
    EXPECT_EQ(login.password, "p");
}

}  // namespace
}  // namespace kvx
