#pragma once
#include <string>
#include <string_view>

namespace kvx {

/// Lower-case hexadecimal SHA-256 (64 characters) of a byte string.
std::string sha256_bytes(std::string_view data);

}  // namespace kvx
