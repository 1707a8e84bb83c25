#include "kvx/device/ftp_login.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "kvx/core/json_text.hpp"
#include "kvx/core/paths.hpp"

namespace kvx {

namespace {
// The factory password of the device's FTP service. It is not part of the code
// base; sites set it in the environment or in the login file.
constexpr const char* DEFAULT_FTP_PASSWORD = "";
constexpr std::size_t MAX_LOGIN_FILE_BYTES = 64u << 10;

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

struct FileLogin {
    std::optional<std::string> username, password;
};

std::optional<FileLogin> read_login_file(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;  // no file: nothing configured there
    const std::string shown = path.string();
    if (!S_ISREG(info.st_mode)) throw std::runtime_error("FTP login file " + shown + " is not a file");
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        throw std::runtime_error("FTP login file " + shown +
                                 " may be read or changed by other users; allow its owner only (chmod 600)");
    if (info.st_size > static_cast<off_t>(MAX_LOGIN_FILE_BYTES))
        throw std::runtime_error("FTP login file " + shown + " is too large");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) throw std::runtime_error("FTP login file " + shown + " cannot be read");
    // Parse errors are not shown: their text may quote the password.
    nlohmann::json json = nlohmann::json::value_t::discarded;
    try {
        json = parse_json<nlohmann::json>(text.str());
    } catch (const JsonError&) {
    }
    const auto field = [&](const char* key) -> std::optional<std::string> {
        if (!json.contains(key)) return std::nullopt;
        if (!json[key].is_string())
            throw std::runtime_error("FTP login file " + shown + ": \"" + key + "\" must be a text");
        return json[key].get<std::string>();
    };
    if (json.is_discarded() || !json.is_object())
        throw std::runtime_error("FTP login file " + shown + " is not a JSON object");
    return FileLogin{field("username"), field("password")};
}
}  // namespace

std::filesystem::path ftp_login_file_path() {
    if (auto file = env(FTP_LOGIN_FILE_ENV)) return *file;
    return user_config_dir() / "ftp_login.json";
}

FtpLogin FtpLogin::configured() {
    const auto user = env(FTP_USER_ENV);
    const auto password = env(FTP_PASSWORD_ENV);
    std::optional<FileLogin> file;
    if (!user || !password) file = read_login_file(ftp_login_file_path());
    FtpLogin login{DEFAULT_FTP_USER, DEFAULT_FTP_PASSWORD};
    if (file && file->username) login.username = *file->username;
    if (file && file->password) login.password = *file->password;
    if (user) login.username = *user;
    if (password) login.password = *password;
    return login;
}

}  // namespace kvx
