#pragma once
// Zip archives held in memory. The reader treats every archive as untrusted: it
// refuses entries and totals beyond fixed limits (so a zip bomb ends with a clear
// error instead of exhausting memory) and reports damaged archives as such. The
// writer builds deterministic archives: deflate, fixed entry times, given order.
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct ZipError : std::runtime_error {
    enum class Kind { NotZip, Damaged, MissingEntry, TooLarge };
    ZipError(Kind k, const std::string& what) : std::runtime_error(what), kind(k) {}
    Kind kind;
};

struct ZipLimits {
    uint64_t max_entry_size = 64ull << 20;   // bytes inflated from one entry
    uint64_t max_total_size = 256ull << 20;  // bytes inflated over the reader's life
};

class ZipReader {
public:
    /// Opens an archive from its bytes. Throws ZipError (NotZip, Damaged).
    explicit ZipReader(std::string bytes, ZipLimits limits = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;
    /// The inflated bytes of one entry. Throws ZipError (MissingEntry, TooLarge,
    /// Damaged for CRC or inflate failures).
    std::string read(std::string_view name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// Adds one entry, compressed with deflate, in call order.
    void add(const std::string& name, std::string bytes);
    /// Closes the archive and returns its bytes.
    std::string finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvx
