#include "kvx/device/ftp_login.hpp"

#include <cstdlib>

namespace kvx {

namespace {
// The factory password of the device's FTP service. It is not part of the code
// base; sites set it through VELT_KVX_FTP_PASSWORD.
constexpr const char* DEFAULT_FTP_PASSWORD = "";

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string(fallback);
}
}  // namespace

FtpLogin FtpLogin::configured() {
    return FtpLogin{env_or(FTP_USER_ENV, DEFAULT_FTP_USER),
                    env_or(FTP_PASSWORD_ENV, DEFAULT_FTP_PASSWORD)};
}

}  // namespace kvx
