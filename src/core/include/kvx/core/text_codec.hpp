#pragma once
// Text encodings met in device files: UTF-8 and the Cyrillic single-byte code page
// Windows-1251 (older ".104" files and the memory-map generator's output). The
// code page is a fixed table here, so conversions never depend on the locale.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvx {

/// A character that Windows-1251 cannot hold, or a byte it does not define.
struct Cp1251Error : std::runtime_error {
    Cp1251Error(const std::string& what, char32_t cp) : std::runtime_error(what), code_point(cp) {}
    char32_t code_point;
};

/// Windows-1251 bytes to UTF-8. Throws Cp1251Error naming the line and column of
/// the one undefined byte (0x98).
std::string cp1251_to_utf8(std::string_view bytes);

/// UTF-8 text to Windows-1251 bytes. Throws Cp1251Error naming the first character
/// the code page lacks, std::runtime_error for malformed UTF-8.
std::string utf8_to_cp1251(std::string_view utf8);

/// Appends the UTF-8 form of one code point to `out`.
void append_utf8(std::string& out, char32_t cp);

/// Decodes one UTF-8 sequence at `pos` into `cp` and advances `pos` past it.
/// Returns false, leaving `pos`, when the sequence there is malformed (overlong
/// forms, surrogates and values beyond U+10FFFF included).
bool next_code_point(std::string_view bytes, std::size_t& pos, char32_t& cp);

/// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and
/// code points past U+10FFFF included), or npos. ASCII runs are skipped eight
/// bytes at a time: large documents are checked on every load.
std::size_t invalid_utf8_offset(std::string_view bytes);

/// Where a byte of a text stands, as an editor shows it: both numbers count
/// from 1, lines end at line feeds, columns count characters (UTF-8 code
/// points; every byte of a text that is no valid UTF-8 counts as one).
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};
TextPosition text_position(std::string_view text, std::size_t offset);

/// "line L, column C", the form error messages use.
std::string position_text(TextPosition pos);

/// Throws std::runtime_error naming the line and column of the first byte
/// that breaks UTF-8, when `bytes` is not valid UTF-8.
void check_utf8(std::string_view bytes);

/// The `encoding` named by the XML declaration at the start of `bytes`, in
/// lower case; empty when there is none.
std::string declared_encoding(std::string_view bytes);

/// The bytes of an XML document as UTF-8, decoded by its declaration: UTF-8 (a
/// leading byte-order mark is dropped), Windows-1251 and ISO-8859-1 are accepted;
/// any other declared encoding, UTF-16/32 and malformed UTF-8 throw
/// std::runtime_error. The declaration itself is left as it is.
std::string xml_bytes_to_utf8(std::string_view bytes);

/// Offset of the first character reference ("&#65;", "&#x41;") that names
/// no XML character, or npos. pugixml would decode such a reference into
/// bytes that are no text (a NUL cutting the value short, or no UTF-8 at
/// all), and a save would write them into the device's file. Comments, CDATA
/// sections and processing instructions are skipped: an "&" there is text.
/// What pugixml does not take for a reference ("&#;", "&#12" without ";")
/// is not one here either: it stays text.
std::size_t invalid_xml_char_ref_offset(std::string_view xml);

}  // namespace kvx
