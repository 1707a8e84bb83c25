/*
 * Packs small archives in memory with ZipWriter and reads them back with ZipReader, checking entry
 * order, exact bytes, repeatable output, size limits and damage. Failures are told apart by
 * ZipError::kind, so most of the failing calls sit in a try block whose catch compares the kind,
 * and ADD_FAILURE right after the call reports the case where nothing was thrown.
 */
#include <gtest/gtest.h>

#include "kvx/packages/zip_archive.hpp"

using kvx::ZipError;
using kvx::ZipReader;
using kvx::ZipWriter;

namespace {
std::string archive_of(const std::string& name, const std::string& bytes) {
    ZipWriter w;
    w.add(name, bytes);
    return w.finish();
}
}  // namespace

TEST(ZipArchive, RoundTripKeepsOrderAndBytes) {
    ZipWriter w;
    w.add("b/second.txt", "two");
    // The explicit length keeps the leading NUL; built from the bare literal, the string would end
    // at it and be empty.
    w.add("a/first.txt", std::string("\0\1\2", 3));
    ZipReader r(w.finish());
    EXPECT_EQ(r.names(), (std::vector<std::string>{"b/second.txt", "a/first.txt"}));
    EXPECT_EQ(r.read("a/first.txt"), std::string("\0\1\2", 3));
    EXPECT_TRUE(r.contains("b/second.txt"));
    EXPECT_FALSE(r.contains("c"));
    try {
        r.read("c");
        ADD_FAILURE();
    } catch (const ZipError& e) {
        EXPECT_EQ(e.kind, ZipError::Kind::MissingEntry);
    }
}

TEST(ZipArchive, SameInputGivesSameBytes) {
    EXPECT_EQ(archive_of("x", "payload"), archive_of("x", "payload"));
}

TEST(ZipArchive, InflationIsCapped) {
    const std::string bomb = archive_of("zeros", std::string(1 << 20, '\0'));
    ASSERT_LT(bomb.size(), 10000u);  // a megabyte of zeros deflates to almost nothing
    // The entry is exactly 1 << 20 bytes. Limits equal to that let it through, and lowering either
    // one by a single byte while the other stays far above gives TooLarge, so each limit is tested
    // on its own.
    struct Case {
        kvx::ZipLimits limits;
        bool fits;
    } cases[] = {{{1 << 20, 1 << 20}, true}, {{(1 << 20) - 1, 1 << 30}, false}, {{1 << 30, (1 << 20) - 1}, false}};
    for (const auto& c : cases) {
        // Opening stays outside the try block: an oversized entry must fail in read(), not in the
        // constructor.
        ZipReader r(bomb, c.limits);
        if (c.fits) {
            EXPECT_EQ(r.read("zeros").size(), 1u << 20);
            continue;
        }
        try {
            r.read("zeros");
            ADD_FAILURE();
        } catch (const ZipError& e) {
            EXPECT_EQ(e.kind, ZipError::Kind::TooLarge);
        }
    }
}

TEST(ZipArchive, DamagedArchivesAreRecognised) {
    const std::string good = archive_of("x", std::string(5000, 'a') + "tail");
    // Cutting the archive in half loses the end record that a ZIP reader looks for at the tail, so
    // it counts as NotZip, like plain text.
    struct Case {
        std::string bytes;
        ZipError::Kind kind;
    } cases[] = {
        {"plain text, not an archive", ZipError::Kind::NotZip},
        {good.substr(0, good.size() / 2), ZipError::Kind::NotZip},
        {"", ZipError::Kind::NotZip},
    };
    for (const auto& c : cases) {
        try {
            ZipReader r(c.bytes);
            ADD_FAILURE() << c.bytes.size();
        } catch (const ZipError& e) {
            EXPECT_EQ(e.kind, c.kind) << e.what();
        }
    }
    // a flipped byte inside the compressed data fails the read, not the process
    std::string flipped = good;
    // A ZIP local header has 30 fixed bytes and the name "x" takes one more, so with no extra
    // field the data starts at 31 and index 40 lies inside it.
    flipped[40] = static_cast<char>(flipped[40] ^ 0x55);
    ZipReader r(flipped);
    EXPECT_THROW(r.read("x"), ZipError);
}
