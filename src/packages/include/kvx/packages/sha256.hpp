#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace kvx {

/// Lower-case hexadecimal SHA-256 (64 characters) of a byte string.
std::string sha256_bytes(std::string_view data);

/// Lower-case hexadecimal SHA-256 of a file, read in pieces of 1 MiB so a large
/// file never sits in memory whole. Throws std::runtime_error when it cannot be read.
std::string sha256_file(const std::filesystem::path& path);

}  // namespace kvx
