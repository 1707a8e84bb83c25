/*
 * Wraps libzip to read and write zip archives that live entirely in memory. The reader opens the
 * archive in its constructor and then inflates entries on request, counting what it hands out
 * against the limits. The writer collects entries in call order and does the compression only in
 * finish(), which can be called once and must come last. In both classes libzip works on buffers
 * it does not own, so the Impl objects keep those bytes alive as long as the archive is open.
 */
#include "kvx/packages/zip_archive.hpp"

#include <zip.h>

#include <ctime>

namespace kvx {
namespace {

// Entry times are fixed so that the same sources always give the same archive.
constexpr time_t kEntryTime = 946728000;  // 2000-01-01 12:00 UTC

}  // namespace

struct ZipReader::Impl {
    // The libzip source points into this string without copying it, so it must not change while za
    // is open.
    std::string bytes;
    ZipLimits limits;
    zip_t* za = nullptr;
    // Bytes returned by successful reads so far; reading the same entry twice counts twice.
    uint64_t total = 0;
};

ZipReader::ZipReader(std::string bytes, ZipLimits limits) : impl_(std::make_unique<Impl>()) {
    impl_->bytes = std::move(bytes);
    impl_->limits = limits;
    // 22 bytes is the smallest archive (its end record alone); libzip would take
    // an empty buffer for a new, empty archive.
    if (impl_->bytes.size() < 22) throw ZipError(ZipError::Kind::NotZip, "Not a zip archive");
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(impl_->bytes.data(), impl_->bytes.size(), 0, &err);
    if (!src) {
        zip_error_fini(&err);
        throw ZipError(ZipError::Kind::Damaged, "Cannot open archive");
    }
    // ZIP_CHECKCONS makes libzip compare the central directory with the local headers, so
    // inconsistent archives fail here and not during a later read.
    impl_->za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!impl_->za) {
        // Code and text are taken before zip_error_fini, which releases the text. The source is
        // freed by hand because libzip takes it over only when opening succeeds.
        const int code = zip_error_code_zip(&err);
        const std::string text = zip_error_strerror(&err);
        zip_error_fini(&err);
        zip_source_free(src);
        throw ZipError(code == ZIP_ER_NOZIP ? ZipError::Kind::NotZip : ZipError::Kind::Damaged, text);
    }
    zip_error_fini(&err);
}

ZipReader::~ZipReader() {
    // Discarding closes the archive and its source without writing; it runs before Impl releases
    // the bytes they refer to.
    if (impl_ && impl_->za) zip_discard(impl_->za);
}

bool ZipReader::contains(std::string_view name) const {
    return zip_name_locate(impl_->za, std::string(name).c_str(), 0) >= 0;
}

std::vector<std::string> ZipReader::names() const {
    std::vector<std::string> out;
    const zip_int64_t n = zip_get_num_entries(impl_->za, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(impl_->za, static_cast<zip_uint64_t>(i), 0)) out.emplace_back(name);
    return out;
}

std::string ZipReader::read(std::string_view name) {
    const std::string key(name);
    const zip_int64_t index = zip_name_locate(impl_->za, key.c_str(), 0);
    if (index < 0)
        throw ZipError(ZipError::Kind::MissingEntry, "There is no item named '" + key + "' in the archive");
    const auto& lim = impl_->limits;
    const auto too_large = [&] {
        return ZipError(ZipError::Kind::TooLarge, "Archive entry '" + key + "' inflates beyond the allowed size");
    };
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->za, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        throw ZipError(ZipError::Kind::Damaged, zip_strerror(impl_->za));
    // Refuses by the declared size before anything is inflated. With the default limits and 200
    // MiB already read, an entry of 60 MiB is refused, as 260 exceeds 256; reaching a limit
    // exactly is allowed.
    if ((st.valid & ZIP_STAT_SIZE) && (st.size > lim.max_entry_size || impl_->total + st.size > lim.max_total_size))
        throw too_large();
    zip_file_t* zf = zip_fopen_index(impl_->za, static_cast<zip_uint64_t>(index), 0);
    if (!zf) throw ZipError(ZipError::Kind::Damaged, key + ": " + zip_strerror(impl_->za));
    std::string out;
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        // A negative count covers broken deflate data as well as a CRC mismatch, which libzip
        // reports once the end of the entry is reached.
        if (n < 0) {
            const std::string text = key + ": " + zip_file_strerror(zf);
            zip_fclose(zf);
            throw ZipError(ZipError::Kind::Damaged, text);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        // The declared size may be absent or false, so the real count is checked after each piece.
        // The output can pass a limit by at most one buffer of 64 KiB before the read stops.
        if (out.size() > lim.max_entry_size || impl_->total + out.size() > lim.max_total_size) {
            zip_fclose(zf);
            throw too_large();
        }
    }
    zip_fclose(zf);
    impl_->total += out.size();
    return out;
}

struct ZipWriter::Impl {
    zip_source_t* src = nullptr;
    zip_t* za = nullptr;
    // A deque does not move its elements when it grows. A vector could, and short strings keep
    // their characters inside the object, so the pointers given to libzip would dangle.
    std::deque<std::string> contents;  // kept alive until the archive is closed
};

ZipWriter::ZipWriter() : impl_(std::make_unique<Impl>()) {
    zip_error_t err;
    zip_error_init(&err);
    impl_->src = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!impl_->src) {
        zip_error_fini(&err);
        throw std::runtime_error("Cannot create archive in memory");
    }
    // The extra reference keeps the source alive after zip_close drops its own, so finish() can
    // read the result back.
    zip_source_keep(impl_->src);
    impl_->za = zip_open_from_source(impl_->src, ZIP_TRUNCATE, &err);
    if (!impl_->za) {
        const std::string text = zip_error_strerror(&err);
        zip_error_fini(&err);
        zip_source_free(impl_->src);
        throw std::runtime_error("Cannot create archive: " + text);
    }
    zip_error_fini(&err);
}

ZipWriter::~ZipWriter() {
    // Still set only when finish() was not completed; the pending archive is then dropped. The
    // reference taken in the constructor is released after that.
    if (impl_->za) zip_discard(impl_->za);
    if (impl_->src) zip_source_free(impl_->src);
}

void ZipWriter::add(const std::string& name, std::string bytes) {
    auto& stored = impl_->contents.emplace_back(std::move(bytes));
    // libzip keeps only the pointer and reads the data when the archive is closed, hence the
    // stored copy.
    zip_source_t* s = zip_source_buffer(impl_->za, stored.data(), stored.size(), 0);
    if (!s) throw std::runtime_error("Cannot add '" + name + "': " + zip_strerror(impl_->za));
    // Without an overwrite flag a name already in the archive makes this fail. On success the
    // archive owns the source, so only the failure branch frees it.
    const zip_int64_t idx = zip_file_add(impl_->za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        zip_source_free(s);
        throw std::runtime_error("Cannot add '" + name + "': " + zip_strerror(impl_->za));
    }
    const auto i = static_cast<zip_uint64_t>(idx);
    if (zip_set_file_compression(impl_->za, i, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(impl_->za, i, kEntryTime, 0) != 0)
        throw std::runtime_error("Cannot add '" + name + "': " + zip_strerror(impl_->za));
}

std::string ZipWriter::finish() {
    // Compression and writing happen here. A successful close frees the handle, so it is cleared
    // to stop the destructor from discarding it again; after a failure it stays set for the
    // destructor.
    if (zip_close(impl_->za) != 0) throw std::runtime_error(std::string("Cannot write archive: ") + zip_strerror(impl_->za));
    impl_->za = nullptr;
    zip_source_t* src = impl_->src;
    if (zip_source_open(src) != 0) throw std::runtime_error("Cannot read archive back from memory");
    // Seeking to the end and asking for the position gives the archive's size.
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    // A failed size query, -1, gives an empty buffer; the comparison after the read then fails and
    // throws.
    std::string out(static_cast<size_t>(size < 0 ? 0 : size), '\0');
    const zip_int64_t got = zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    if (got != size) throw std::runtime_error("Cannot read archive back from memory");
    return out;
}

}  // namespace kvx
