#pragma once
// The device's FTP login. It is configuration, not code: the environment
// variables VELT_KVX_FTP_USER and VELT_KVX_FTP_PASSWORD override the factory
// defaults, and the GUI, the command-line tool and the device simulator all read
// it from here. The password is never written to a log or an error text.
#include <string>

namespace kvx {

inline constexpr const char* FTP_USER_ENV = "VELT_KVX_FTP_USER";
inline constexpr const char* FTP_PASSWORD_ENV = "VELT_KVX_FTP_PASSWORD";
inline constexpr const char* DEFAULT_FTP_USER = "Admin";

struct FtpLogin {
    std::string username = DEFAULT_FTP_USER;
    std::string password;

    /// The login from the environment, falling back to the factory defaults.
    static FtpLogin configured();
};

}  // namespace kvx
