#include "kvx/device/ftp_errors.hpp"

#include <exception>

namespace kvx {

std::string describe_error(const std::exception& e) {
    std::string text = e.what();
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        text += ": " + describe_error(inner);
    } catch (...) {
    }
    return text;
}

}  // namespace kvx
