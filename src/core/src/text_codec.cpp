/*
 * Converts XML bytes to UTF-8 and UTF-8 to Windows-1251, and locates invalid bytes and character
 * references. xml_bytes_to_utf8 drives reading: it drops the byte order mark, reads the declared
 * encoding and then converts the bytes or just checks them. next_code_point and append_utf8 decode
 * and encode one character for the conversions, and text_position turns a byte offset into a line
 * and column for messages.
 */
#include "kvx/core/text_codec.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kvx {
namespace {

// Unicode code points of the bytes 0x80..0xFF; 0 marks the undefined byte 0x98.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};


}  // namespace

// Needs pos inside the text. pos moves only on success; on failure cp may already be overwritten
// and the caller decides how to go on. 0xD0 0x96 gives (0x10 << 6) | 0x16 = 0x416.
bool next_code_point(std::string_view s, size_t& pos, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    size_t len;
    char32_t min;
    if (b0 < 0x80) { cp = b0; ++pos; return true; }
    // min is the smallest value that needs this length. It rejects longer spellings of a smaller
    // value: 0xC0 0x80 decodes to 0, which is below 0x80.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return false;
    if (pos + len > s.size()) return false;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    // 0xD800..0xDFFF are UTF-16 surrogates, which are not characters on their own.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    pos += len;
    return true;
}

namespace {

std::string hex_code_point(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

std::string lower_ascii(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

/// Code points a character reference may name (XML's Char production).
bool is_xml_char(std::uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

/// True when the "&" at `amp` starts a character reference the parser decodes
/// ("&#" digits ";" or "&#x" hex digits ";") to what is no XML character.
bool names_no_xml_char(std::string_view s, std::size_t amp) {
    std::size_t i = amp + 1;
    if (i >= s.size() || s[i] != '#') return false;
    // Only a lower-case "x" marks a hexadecimal reference.
    const bool hex = ++i < s.size() && s[i] == 'x';
    if (hex) ++i;
    std::uint32_t cp = 0;
    bool digits = false;
    for (; i < s.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(s[i]);
        unsigned digit;
        // Setting bit 0x20 folds A..F onto a..f, so both cases share one test.
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') digit = (c | 0x20) - 'a' + 10;
        else break;
        digits = true;
        // Without the cap a long run of digits could wrap around to a valid code point. The capped
        // value times 16 still fits in 32 bits.
        cp = std::min<std::uint32_t>(cp * (hex ? 16 : 10) + digit, 0x110000);  // saturates past the last code point
    }
    // "&#0;" gives true and "&#65;" false. A reference without digits or without its semicolon
    // also gives false.
    return digits && i < s.size() && s[i] == ';' && !is_xml_char(cp);
}

}  // namespace

// Returns the name in lower case, or an empty string when the declaration, the attribute or its
// quotes are missing or incomplete.
std::string declared_encoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml") return {};
    const auto end = bytes.find("?>");
    if (end == std::string_view::npos) return {};
    // Limits the search to the declaration, so the word "encoding" in the document body is not
    // taken for the attribute.
    const auto decl = bytes.substr(0, end);
    auto pos = decl.find("encoding");
    if (pos == std::string_view::npos) return {};
    pos += 8;
    while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '\r' || decl[pos] == '\n')) ++pos;
    if (pos >= decl.size() || decl[pos] != '=') return {};
    ++pos;
    while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '\r' || decl[pos] == '\n')) ++pos;
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return {};
    const char quote = decl[pos];
    // The value ends at the same kind of quote that opened it.
    const auto close = decl.find(quote, pos + 1);
    if (close == std::string_view::npos) return {};
    return lower_ascii(decl.substr(pos + 1, close - pos - 1));
}

std::string cp1251_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
            continue;
        }
        // Byte 0xC0 is entry 64, which is 0x0410, written as 0xD0 0x90.
        const char32_t cp = kCp1251High[b - 0x80];
        // At this point out holds the text before the bad byte as UTF-8, so its end gives the
        // position in characters.
        if (cp == 0)
            throw Cp1251Error("Byte 0x98 is not defined in Windows-1251 (" +
                                  position_text(text_position(out, out.size())) + ")",
                              0x98);
        append_utf8(out, cp);
    }
    return out;
}

std::string utf8_to_cp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        if (!next_code_point(utf8, pos, cp))
            throw std::runtime_error("Invalid UTF-8 at byte " + std::to_string(pos));
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        // The search index gives the byte: 0x0416 is entry 70, so 0x80 + 70 = 0xC6 is written. The
        // 0 entry cannot match, because cp is at least 0x80 here.
        size_t i = 0;
        while (i < kCp1251High.size() && kCp1251High[i] != cp) ++i;
        if (i == kCp1251High.size())
            throw Cp1251Error("Character " + hex_code_point(cp) + " cannot be written in Windows-1251", cp);
        out += static_cast<char>(0x80 + i);
    }
    return out;
}

// Returns the offset of the first byte of the first invalid sequence, or npos when the whole text
// is valid.
std::size_t invalid_utf8_offset(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size(), i = 0;
    while (i < n) {
        // Fast path over ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            // The mask picks the top bit of each byte, so any byte above 0x7F stops the fast path
            // whatever the byte order. ASCII bytes before it are then passed one by one.
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        // 0xC0 and 0xC1 could only start overlong forms, so two-byte sequences need no range check
        // later.
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        else return i;
        if (i + len > n) return i;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return i;
        i += len;
    }
    return std::string_view::npos;
}

TextPosition text_position(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    TextPosition pos;
    std::size_t line_start = 0;
    // When no newline is left, find returns npos, which is not below offset, and the loop ends.
    for (std::size_t i = text.find('\n'); i < offset; i = text.find('\n', i + 1)) {
        ++pos.line;
        line_start = i + 1;
    }
    for (std::size_t i = line_start; i < offset;) {
        char32_t cp;
        // A byte that does not decode counts as one column, so a position can be given in invalid
        // text too.
        if (!next_code_point(text, i, cp)) ++i;
        ++pos.column;
    }
    return pos;
}

std::string position_text(TextPosition pos) {
    return "line " + std::to_string(pos.line) + ", column " + std::to_string(pos.column);
}

void check_utf8(std::string_view bytes) {
    if (const std::size_t bad = invalid_utf8_offset(bytes); bad != std::string_view::npos)
        throw std::runtime_error("Invalid UTF-8 at " + position_text(text_position(bytes, bad)));
}

std::string xml_bytes_to_utf8(std::string_view bytes) {
    // declared_encoding expects the declaration at the very first byte, so the mark has to go
    // before it is called.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        throw std::runtime_error("Unsupported XML encoding: UTF-16/32");
    const std::string enc = declared_encoding(bytes);
    if (enc == "windows-1251" || enc == "cp1251") return cp1251_to_utf8(bytes);
    if (enc == "iso-8859-1" || enc == "latin1" || enc == "latin-1") {
        std::string out;
        out.reserve(bytes.size());
        // Latin-1 byte values equal their code points: 0xE9 becomes 0xC3 0xA9.
        for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
        return out;
    }
    // ASCII is a subset of UTF-8, so those names share the check below with UTF-8 and with files
    // that declare nothing.
    if (!enc.empty() && enc != "utf-8" && enc != "utf8" && enc != "us-ascii" && enc != "ascii")
        throw std::runtime_error("Unsupported XML encoding: " + enc);
    check_utf8(bytes);
    return std::string(bytes);
}

// Does not check cp, so the caller must pass a valid code point. 0x20AC is written as 0xE2 0x82
// 0xAC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Returns the offset of the "&" of the first reference to a code point XML does not allow, or
// npos. Comments, CDATA sections and processing instructions are skipped, because references are
// not decoded there.
std::size_t invalid_xml_char_ref_offset(std::string_view s) {
    constexpr auto npos = std::string_view::npos;
    // Text without a numeric reference leaves here and is not walked tag by tag.
    if (s.find("&#") == npos) return npos;
    std::size_t i = 0;
    for (;;) {
        i = s.find_first_of("&<", i);
        if (i == npos) return npos;
        if (s[i] == '&') {
            if (names_no_xml_char(s, i)) return i;
            ++i;
            continue;
        }
        const std::string_view rest = s.substr(i);
        const std::string_view close = rest.starts_with("<!--")        ? "-->"
                                       : rest.starts_with("<![CDATA[") ? "]]>"
                                       : rest.starts_with("<?")        ? "?>"
                                                                       : "";
        if (!close.empty()) {
            const auto end = s.find(close, i + 2);
            if (end == npos) return npos;  // the parser reports the open section
            i = end + close.size();
            continue;
        }
        // A tag, up to its ">" outside quoted values; a value may hold "<"
        // (the parser lets it) and references, which count.
        for (std::size_t j = i + 1;;) {
            j = s.find_first_of("\"'>", j);
            if (j == npos) return npos;
            if (s[j] == '>') {
                i = j + 1;
                break;
            }
            // The value ends at the quote that opened it, so a ">" or the other kind of quote
            // inside does not end the tag.
            const auto value_end = s.find(s[j], j + 1);
            if (value_end == npos) return npos;
            // npos is never below value_end, so the loop also ends when no "&" is left.
            for (auto amp = s.find('&', j + 1); amp < value_end; amp = s.find('&', amp + 1))
                if (names_no_xml_char(s, amp)) return amp;
            j = value_end + 1;
        }
    }
}

}  // namespace kvx
