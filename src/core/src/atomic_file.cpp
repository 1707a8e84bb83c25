/*
 * Replaces files as a whole and reads them, with or without a size limit. New content goes to a
 * temporary file beside the target, is flushed and then renamed over it, so other programs find
 * either the old content or the complete new one. Both readers share one block-wise routine. The
 * limited reader asks it for one byte more than allowed, which shows a file that outgrew its
 * reported size.
 */
#include "kvx/core/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>

namespace kvx {
namespace fs = std::filesystem;

namespace {

// Reads errno, so it must run before any other system call can change it.
std::string errno_text(const std::string& what, const fs::path& p) {
    return what + " '" + p.string() + "': " + std::strerror(errno);
}

constexpr off_t WRITEBACK_STEP = off_t{8} << 20;

// The name lies in the target's own folder because rename works only within one file system. For
// "settings.json" it looks like ".settings.json.tmp4711".
fs::path temp_name_for(const fs::path& target) {
    std::random_device rd;
    auto name = "." + target.filename().string() + ".tmp" + std::to_string(rd() % 1000000);
    return target.parent_path() / name;
}

}  // namespace

void write_file_atomic(const fs::path& path, std::string_view bytes) {
    write_file_atomic(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

// `produce` may call the sink many times, but only until it returns, as the sink refers to local
// variables here. If it throws, the target stays untouched.
void write_file_atomic(const fs::path& path, const std::function<void(const ByteSink&)>& produce) {
    const fs::path tmp = temp_name_for(path);
    // O_EXCL makes a name already in use an error instead of writing into someone else's file. The
    // result has mode 0644 less the umask, whatever mode the replaced file had.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(errno_text("Cannot create file", tmp));
    // Bytes handed to the disk so far, and those written since.
    off_t started = 0;
    off_t written = 0;
    auto write_all = [&](std::string_view bytes) {
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            // The system may take fewer bytes than offered; the loop then goes on from where it
            // stopped.
            ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error(errno_text("Cannot write file", path));
            }
            p += n;
            left -= static_cast<size_t>(n);
            written += n;
        }
#ifdef __linux__
        // A large file goes to the disk while the rest is still being made,
        // so the closing fsync waits only for the last piece.
        if (written - started >= WRITEBACK_STEP) {
            ::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
            // With pieces of 5 MiB, the second brings `written` to 10 MiB: that range is handed
            // over and counting restarts from there.
            started = written;
        }
#endif
    };
    try {
        produce(write_all);
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    // Must come before the rename: otherwise a crash could leave the target's name on data that
    // never reached the disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        auto msg = errno_text("Cannot write file", path);
        ::unlink(tmp.c_str());
        throw std::runtime_error(msg);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        auto msg = errno_text("Cannot replace file", path);
        ::unlink(tmp.c_str());
        throw std::runtime_error(msg);
    }
}

namespace {

// The bytes of a file, at most `cap` of them (one more tells a file that grew).
std::string read_up_to(const fs::path& path, std::uintmax_t cap) {
    std::error_code ec;
    // On Linux a directory can be opened like a file and fails only when read, hence the check
    // beforehand.
    if (fs::is_directory(path, ec)) throw std::runtime_error("Not a file: '" + path.string() + "'");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(errno_text("Cannot open file", path));
    // Read in blocks, sized by the file when its size is known (large device
    // files would otherwise be copied byte by byte).
    std::string data;
    const auto size = fs::file_size(path, ec);
    if (!ec && size > 0) {
        data.resize(static_cast<std::size_t>(std::min(size, cap)));
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        // The file may have shrunk since its size was taken; the unfilled rest is cut off.
        data.resize(static_cast<std::size_t>(in.gcount()));
    }
    char block[65536];
    // Picks up what was added meanwhile, and the whole content of files that report size 0, as
    // those under /proc do.
    while (in && data.size() < cap) {
        const auto want = static_cast<std::streamsize>(std::min<std::uintmax_t>(sizeof block, cap - data.size()));
        // A short last block sets the stream's fail state but still holds bytes, so gcount
        // decides, not the stream.
        if (in.read(block, want), in.gcount() <= 0) break;
        data.append(block, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw std::runtime_error(errno_text("Cannot read file", path));
    return data;
}

}  // namespace

std::string read_file_bytes(const fs::path& path) { return read_up_to(path, std::numeric_limits<std::uintmax_t>::max()); }

std::string read_file_bytes(const fs::path& path, std::uintmax_t max_bytes) {
    const auto too_large = [&](std::uintmax_t size, const char* more) {
        return FileTooLargeError("the file has " + std::to_string(size) + more + " bytes, more than the limit of " +
                                 std::to_string(max_bytes >> 20) + " MiB");
    };
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // Refuses pipes and devices before opening, where a read could block or have no end. Missing
    // files and directories pass on to read_up_to, which reports them.
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
        throw std::runtime_error("Not a regular file: '" + path.string() + "'");
    if (const auto size = fs::file_size(path, ec); !ec && size > max_bytes) throw too_large(size, "");
    std::string data = read_up_to(path, max_bytes + 1);
    if (data.size() > max_bytes) throw too_large(max_bytes + 1, " or more");
    return data;
}

}  // namespace kvx
