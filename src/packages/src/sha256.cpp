/*
 * Computes SHA-256 through OpenSSL, in one call for bytes in memory and piece by piece for files.
 * Both ways end in the same hexadecimal conversion, so equal content gives equal text whichever
 * was used. A failing OpenSSL call throws and no partial sum is returned.
 */
#include "kvx/packages/sha256.hpp"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kvx {
namespace {

std::string to_hex(const unsigned char* digest, unsigned int len) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        // The high half comes first and zeros are kept, so byte 0x0A becomes "0a" and the text is
        // always twice len.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace

std::string sha256_bytes(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 computation failed");
    return to_hex(digest, len);
}

std::string sha256_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read file: " + path.string());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 computation failed");
    std::vector<char> piece(1048576);
    // The last read usually comes up short and sets the fail state, yet its bytes are still
    // counted by gcount and must be hashed before the loop ends. An empty file adds nothing and
    // gives the sum of empty input.
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(ctx.get(), piece.data(), static_cast<size_t>(got)) != 1)
            throw std::runtime_error("SHA-256 computation failed");
    }
    // Reaching the end sets eof and fail but not bad, so this catches only real read errors.
    if (in.bad()) throw std::runtime_error("Cannot read file: " + path.string());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) throw std::runtime_error("SHA-256 computation failed");
    return to_hex(digest, len);
}

}  // namespace kvx
