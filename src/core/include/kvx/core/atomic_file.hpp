#pragma once
// Whole-file reads and atomic writes. A write goes to a temporary file in the
// target's folder, is flushed to disk and then renamed over the target, so a
// crash or a failure mid-write never leaves a truncated file behind.
#include <filesystem>
#include <string>
#include <string_view>

namespace kvx {

/// Writes `bytes` to `path` atomically. Throws std::runtime_error with a
/// readable text on failure; the previous file (if any) is then untouched.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

/// Reads a whole file as bytes. Throws std::runtime_error when it cannot.
std::string read_file_bytes(const std::filesystem::path& path);

}  // namespace kvx
