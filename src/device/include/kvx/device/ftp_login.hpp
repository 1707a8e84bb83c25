#pragma once
// The device's FTP login. It is configuration, not code, read in this order:
//  1. the environment variables VELT_KVX_FTP_USER and VELT_KVX_FTP_PASSWORD;
//  2. the login file: a JSON object {"username": ..., "password": ...} at the
//     path in VELT_KVX_FTP_LOGIN_FILE, else velt-kvx/ftp_login.json in the
//     user's configuration folder ($XDG_CONFIG_HOME, else ~/.config). As it
//     holds a password, it is used only when no one but its owner may read or
//     write it (mode 0600 or stricter); otherwise it is refused with an error;
//  3. the factory defaults.
// The GUI, the command-line tool and the device simulator all read it from
// here. The password is never written to a log or an error text.
#include <filesystem>
#include <optional>
#include <string>

namespace kvx {

inline constexpr const char* FTP_USER_ENV = "VELT_KVX_FTP_USER";
inline constexpr const char* FTP_PASSWORD_ENV = "VELT_KVX_FTP_PASSWORD";
inline constexpr const char* FTP_LOGIN_FILE_ENV = "VELT_KVX_FTP_LOGIN_FILE";
inline constexpr const char* DEFAULT_FTP_USER = "Admin";

struct FtpLogin {
    std::string username = DEFAULT_FTP_USER;
    std::string password;

    /// The login from the environment, the login file and the factory defaults.
    /// Throws std::runtime_error for a login file that others may read or that
    /// is not a JSON object of strings.
    static FtpLogin configured();
};

/// Where the login file is looked for (it need not exist).
std::filesystem::path ftp_login_file_path();

}  // namespace kvx
