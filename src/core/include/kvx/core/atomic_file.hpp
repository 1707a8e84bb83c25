#pragma once
// Whole-file reads and atomic writes. A write goes to a temporary file in the
// target's folder, is flushed to disk and then renamed over the target, so a
// crash or a failure mid-write never leaves a truncated file behind.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvx {

/// Writes `bytes` to `path` atomically. Throws std::runtime_error with a
/// readable text on failure; the previous file (if any) is then untouched.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

/// Takes the bytes of a file in pieces, in order.
using ByteSink = std::function<void(std::string_view)>;

/// Writes the bytes `produce` hands to its sink to `path` atomically, so a
/// large file is never held whole in memory. Throws like the form above; an
/// exception from `produce` leaves the previous file untouched and is rethrown.
void write_file_atomic(const std::filesystem::path& path, const std::function<void(const ByteSink&)>& produce);

/// Reads a whole file as bytes. Throws std::runtime_error when it cannot.
std::string read_file_bytes(const std::filesystem::path& path);

/// A file refused by its size before it was read.
struct FileTooLargeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Reads a whole file of at most `max_bytes`. A larger file is refused at once,
/// by its size, with FileTooLargeError ("the file has N bytes, more than the limit
/// of M MiB"), and so is one that grows past the limit while it is read; what is
/// not a regular file (a pipe, a device) is refused as well, since it could be
/// read without end.
std::string read_file_bytes(const std::filesystem::path& path, std::uintmax_t max_bytes);

}  // namespace kvx
