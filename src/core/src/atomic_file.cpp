#include "kvx/core/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kvx {
namespace fs = std::filesystem;

namespace {

std::string errno_text(const std::string& what, const fs::path& p) {
    return what + " '" + p.string() + "': " + std::strerror(errno);
}

constexpr off_t WRITEBACK_STEP = off_t{8} << 20;

fs::path temp_name_for(const fs::path& target) {
    std::random_device rd;
    auto name = "." + target.filename().string() + ".tmp" + std::to_string(rd() % 1000000);
    return target.parent_path() / name;
}

}  // namespace

void write_file_atomic(const fs::path& path, std::string_view bytes) {
    write_file_atomic(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

void write_file_atomic(const fs::path& path, const std::function<void(const ByteSink&)>& produce) {
    const fs::path tmp = temp_name_for(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(errno_text("Cannot create file", tmp));
    // Bytes handed to the disk so far, and those written since.
    off_t started = 0;
    off_t written = 0;
    auto write_all = [&](std::string_view bytes) {
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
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

std::string read_file_bytes(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw std::runtime_error("Not a file: '" + path.string() + "'");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(errno_text("Cannot open file", path));
    // Read in blocks, sized by the file when its size is known (large device
    // files would otherwise be copied byte by byte).
    std::string data;
    const auto size = fs::file_size(path, ec);
    if (!ec && size > 0) {
        data.resize(static_cast<std::size_t>(size));
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<std::size_t>(in.gcount()));
    }
    char block[65536];
    while (in && (in.read(block, sizeof block), in.gcount() > 0)) data.append(block, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) throw std::runtime_error(errno_text("Cannot read file", path));
    return data;
}

}  // namespace kvx
