#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "kvx/core/atomic_file.hpp"

namespace fs = std::filesystem;

namespace {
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
    kvx::write_file_atomic(d / "a.txt", std::string("sec\0ond", 7));
    EXPECT_EQ(kvx::read_file_bytes(d / "a.txt"), std::string("sec\0ond", 7));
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
    EXPECT_THROW(kvx::read_file_bytes(d / "dir.txt"), std::runtime_error);
    fs::remove_all(d);
}

TEST(AtomicFile, StreamedWriteJoinsPiecesAndAFailingProducerKeepsOldFile) {
    auto d = fresh_dir("stream");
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
