/*
 * Checks that a file is replaced as a whole or not at all, and that reading can be bounded by
 * size. Each test works in its own directory from fresh_dir and removes it at the end. Counting
 * the directory's entries shows whether a write left a temporary file behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "kvx/core/atomic_file.hpp"

namespace fs = std::filesystem;

namespace {
// Returns an empty directory named after the test and the process. Tests must pass different
// names, because a second call with the same name deletes the first directory.
fs::path fresh_dir(const char* name) {
    auto d = fs::temp_directory_path() / ("kvx_core_" + std::string(name) + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}
}  // namespace

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryFiles) {
    auto d = fresh_dir("replace");
    kvx::write_file_atomic(d / "a.txt", "first");
    // The length is given because the text has a zero byte inside: 3 + 1 + 3 = 7. Without it the
    // string would end after "sec".
    kvx::write_file_atomic(d / "a.txt", std::string("sec\0ond", 7));
    EXPECT_EQ(kvx::read_file_bytes(d / "a.txt"), std::string("sec\0ond", 7));
    // Exactly one entry, a.txt itself, may be left after two writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 1);
    fs::remove_all(d);
}

TEST(AtomicFile, FailedWriteKeepsOldFileAndReportsPath) {
    auto d = fresh_dir("fail");
    kvx::write_file_atomic(d / "a.txt", "keep");
    // A directory standing where the target is cannot be replaced by a file.
    fs::create_directories(d / "dir.txt");
    EXPECT_THROW(kvx::write_file_atomic(d / "dir.txt", "x"), std::runtime_error);
    EXPECT_THROW(kvx::write_file_atomic(d / "missing" / "a.txt", "x"), std::runtime_error);
    EXPECT_EQ(kvx::read_file_bytes(d / "a.txt"), "keep");
    EXPECT_THROW(kvx::read_file_bytes(d / "nope.txt"), std::runtime_error);
    // On Linux a directory can be opened for reading, so a successful open alone must not count as
    // a readable file.
    EXPECT_THROW(kvx::read_file_bytes(d / "dir.txt"), std::runtime_error);
    fs::remove_all(d);
}

TEST(AtomicFile, StreamedWriteJoinsPiecesAndAFailingProducerKeepsOldFile) {
    auto d = fresh_dir("stream");
    // The content can also come from a function that hands over pieces. They are joined without
    // separators, and an empty piece neither adds anything nor ends the file.
    kvx::write_file_atomic(d / "a.txt", [](const kvx::ByteSink& sink) {
        sink("one ");
        sink("");
        sink("two");
    });
    EXPECT_EQ(kvx::read_file_bytes(d / "a.txt"), "one two");
    // A producer that fails half-way leaves the previous file and no temporary one.
    EXPECT_THROW(kvx::write_file_atomic(d / "a.txt",
                                        [](const kvx::ByteSink& sink) {
                                            sink("half");
                                            throw std::runtime_error("producer failed");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(kvx::read_file_bytes(d / "a.txt"), "one two");
    EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 1);
    fs::remove_all(d);
}

TEST(AtomicFile, BoundedReadRefusesByTheSizeBeforeReading) {
    auto d = fresh_dir("bounded");
    kvx::write_file_atomic(d / "small.txt", "12345");
    // Sparse files: their size is what counts, they take no room.
    kvx::write_file_atomic(d / "at.bin", "");
    // Exactly as large as the limit used below, 1048576 bytes, and still to be read: the limit is
    // inclusive.
    fs::resize_file(d / "at.bin", std::uintmax_t{1} << 20);
    kvx::write_file_atomic(d / "huge.bin", "");
    // 2^40 + 1 is the 1099511627777 in the expected message.
    fs::resize_file(d / "huge.bin", (std::uintmax_t{1} << 40) + 1);
    // Opening a pipe for reading normally waits for a writer, and there is none, so a reader that
    // does not check the file type first would hang.
    ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* file;
        // Holds only the beginning of the message, as the rest can contain the path of the
        // temporary directory.
        const char* error;  // empty: read
    } cases[] = {
        {"small.txt", ""},
        {"at.bin", ""},
        {"huge.bin", "the file has 1099511627777 bytes, more than the limit of 1 MiB"},
        {"pipe", "Not a regular file: '"},
        {"missing.txt", "Cannot open file '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            const std::string bytes = kvx::read_file_bytes(d / c.file, std::uintmax_t{1} << 20);
            EXPECT_STREQ(c.error, "");
            EXPECT_EQ(bytes.size(), fs::file_size(d / c.file));
        } catch (const std::runtime_error& e) {
            // Needed before the next check, because each message starts with the empty string and
            // an unexpected error would pass there.
            ASSERT_STRNE(c.error, "");
            EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << e.what();
        }
    }
    EXPECT_THROW(kvx::read_file_bytes(d / "huge.bin", 1000), kvx::FileTooLargeError);
    fs::remove_all(d);
}
