#include "scl_parse.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/text_codec.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

namespace {

/// Code points of windows-1252 bytes 0x80..0x9F (0 where the byte is unused).
constexpr std::array<std::uint16_t, 32> CP1252_HIGH = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};


/// Single-byte text (windows-1252 or ISO-8859-1) to UTF-8.
std::string single_byte_to_utf8(std::string_view bytes, bool cp1252) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char c : bytes) {
        std::uint32_t cp = c;
        if (cp1252 && c >= 0x80 && c < 0xA0) {
            cp = CP1252_HIGH[c - 0x80];
            if (cp == 0) throw SclParseError("XML parse error: byte not defined in windows-1252");
        }
        append_utf8(out, cp);
    }
    return out;
}

/// A value the parser decoded into bytes that are no UTF-8 (a character
/// reference past the last code point or to a surrogate in UTF-16 or UTF-32
/// text, which is converted inside the parser).
void check_decoded_values(pugi::xml_node root) {
    auto check = [](const char* value) {
        if (invalid_utf8_offset(value) != std::string_view::npos)
            throw SclParseError("XML parse error: invalid character reference");
    };
    walk_tree(root, [&](pugi::xml_node n) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) check(a.value());
        if (n.type() == pugi::node_pcdata) check(n.value());
        return Walk::into;
    });
}

/// A name that stays a name when written back, also without its prefix: at
/// most one colon, prefix and local part not empty, neither starting with a
/// digit, "-" or ".". Read once, without being measured first (every name of
/// a large file passes here).
bool writable_name(const char* name) {
    auto starts_part = [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return c != '\0' && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != ':';
    };
    if (!starts_part(name[0])) return false;
    const char* p = name + 1;
    while (*p != '\0' && *p != ':') ++p;
    if (*p == '\0') return true;
    if (!starts_part(p[1])) return false;
    for (p += 2; *p != '\0'; ++p)
        if (*p == ':') return false;
    return true;
}

/// The parser is lenient where XML is not: element or attribute names that
/// are empty or malformed, or attribute names repeated on one element, make a
/// document not well-formed (and would be written back so), so they are
/// refused. `where` places an offset of the parsed text. Answers whether an
/// element below the root declares a namespace.
bool check_names(pugi::xml_node root, const std::function<std::string(std::ptrdiff_t)>& where) {
    std::vector<const char*> names;
    bool nested_declarations = false;
    // Element depth below the root (the root is 1); walked without recursion.
    std::size_t depth = 1;
    for (pugi::xml_node cur = root;;) {
        if (cur.type() == pugi::node_element) {
            // The element's "<", just before its name.
            const auto at = [&] { return " at " + where(cur.offset_debug() - 1); };
            if (depth > MAX_SCL_DEPTH)
                throw SclParseError("XML parse error: elements nested deeper than " + std::to_string(MAX_SCL_DEPTH) +
                                    " levels" + at());
            if (!writable_name(cur.name()))
                throw SclParseError(std::string("XML parse error: invalid element name '") + cur.name() + "'" + at());
            names.clear();
            for (pugi::xml_attribute a = cur.first_attribute(); a; a = a.next_attribute()) {
                names.emplace_back(a.name());
                if (!writable_name(names.back()))
                    throw SclParseError(std::string("XML parse error: invalid attribute name '") + a.name() +
                                        "' in element <" + cur.name() + ">" + at());
                if (depth > 1 && names.back()[0] == 'x' && is_namespace_declaration(names.back()))
                    nested_declarations = true;
            }
            if (names.size() > 1) {
                // Elements hold a handful of attributes: comparing each pair
                // (most differ in their first letter) is cheaper than sorting,
                // and a sort serves the rare long list.
                std::string_view dup;
                if (names.size() <= 16) {
                    for (std::size_t i = 1; i < names.size() && dup.empty(); ++i)
                        for (std::size_t j = 0; j < i && dup.empty(); ++j)
                            if (names[i][0] == names[j][0] && std::strcmp(names[i], names[j]) == 0) dup = names[i];
                } else {
                    std::vector<std::string_view> sorted(names.begin(), names.end());
                    std::sort(sorted.begin(), sorted.end());
                    if (auto it = std::adjacent_find(sorted.begin(), sorted.end()); it != sorted.end()) dup = *it;
                }
                if (!dup.empty())
                    throw SclParseError("XML parse error: attribute '" + std::string(dup) + "' repeated in element <" +
                                        cur.name() + ">" + at());
            }
        }
        if (pugi::xml_node child = cur.first_child()) {
            cur = child;
            ++depth;
            continue;
        }
        for (;;) {
            if (cur == root) return nested_declarations;
            if (pugi::xml_node next = cur.next_sibling()) {
                cur = next;
                break;
            }
            cur = cur.parent();
            --depth;
        }
    }
}

constexpr unsigned PARSE_OPTIONS = pugi::parse_default | pugi::parse_ws_pcdata_single;

/// True for UTF-16 and UTF-32 text, with a byte order mark or starting with "<".
bool is_wide(std::string_view bytes) {
    return !bytes.starts_with("\xEF\xBB\xBF") &&
           (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE") ||
            bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)) || bytes.starts_with(std::string_view("\0<", 2)) ||
            bytes.starts_with(std::string_view("<\0", 2)));
}

/// The UTF-8 text of 8-bit bytes, without byte order mark: other declared
/// encodings are converted, replacing `bytes`. Throws on an unsupported
/// encoding and on bytes that are no text in theirs.
std::string_view utf8_body(std::string& bytes) {
    std::string_view body = bytes;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    const std::string enc = declared_encoding(body);
    const bool cp1252 = enc == "windows-1252" || enc == "cp1252" || enc == "x-cp1252";
    const bool latin1 = enc == "iso-8859-1" || enc == "latin1" || enc == "latin-1" || enc == "iso_8859-1" || enc == "l1";
    const bool cp1251 = enc == "windows-1251" || enc == "cp1251" || enc == "x-cp1251";
    if (cp1251) {
        try {
            bytes = cp1251_to_utf8(body);
        } catch (const Cp1251Error& e) {
            throw SclParseError(std::string("XML parse error: ") + e.what());
        }
        body = bytes;
    } else if (cp1252 || latin1) {
        bytes = single_byte_to_utf8(body, cp1252);
        body = bytes;
    } else if (!enc.empty() && enc != "utf-8" && enc != "utf8" && enc != "us-ascii" && enc != "ascii") {
        throw SclParseError("XML parse error: unsupported encoding '" + enc + "'");
    }
    return body;
}

/// Where text that is no markup stands before the document element (a first
/// line that lost its "<"), or npos. The parser reports such a file where it
/// gives up looking for the element, at its end; the fault is here. Only
/// called for a document that failed.
std::size_t stray_text_before_root(std::string_view body) {
    std::size_t at = 0;
    for (;;) {
        at = body.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos) return at;
        if (body[at] != '<') return at;
        std::string_view end;
        if (body.substr(at).starts_with("<?")) end = "?>";
        else if (body.substr(at).starts_with("<!--")) end = "-->";
        else if (body.substr(at).starts_with("<!")) end = ">";  // a DOCTYPE, its internal subset in brackets
        else return std::string_view::npos;                      // the document element
        if (end == ">") {
            const std::size_t subset = body.find('[', at), close = body.find('>', at);
            if (subset < close) at = body.find("]", subset);
            if (at == std::string_view::npos) return at;
        }
        at = body.find(end, at);
        if (at == std::string_view::npos) return at;
        at += end.size();
    }
}

}  // namespace

std::unique_ptr<pugi::xml_document> parse_scl_bytes(std::string& bytes, const std::filesystem::path& source_file,
                                                    bool* nested_namespace_declarations) {
    auto doc = std::make_unique<pugi::xml_document>();
    const bool wide = is_wide(bytes);
    pugi::xml_parse_result result;
    // Parsing in place rewrites the text it has passed (name ends, line ends
    // inside values), so errors are placed in the text as written: read again
    // from its file, or else kept aside before the parse.
    std::string kept;
    std::string_view body;
    if (wide) {
        result = doc->load_buffer(bytes.data(), bytes.size(), PARSE_OPTIONS, pugi::encoding_auto);
    } else {
        body = utf8_body(bytes);
        if (auto bad = invalid_utf8_offset(body); bad != std::string_view::npos)
            throw SclParseError("XML parse error: invalid UTF-8 at " + position_text(text_position(body, bad)));
        if (auto bad = invalid_xml_char_ref_offset(body); bad != std::string_view::npos)
            throw SclParseError("XML parse error: invalid character reference at " +
                                position_text(text_position(body, bad)));
        if (source_file.empty()) kept.assign(body);
        result = doc->load_buffer_inplace(const_cast<char*>(body.data()), body.size(), PARSE_OPTIONS, pugi::encoding_utf8);
    }
    // UTF-16 and UTF-32 text is converted inside the parser, which counts in the
    // converted text: there only that offset can be told.
    const auto original = [&]() -> std::string_view {
        if (kept.empty() && !source_file.empty()) {
            kept = read_file_bytes(source_file);
            kept = std::string(utf8_body(kept));
        }
        return kept;
    };
    const auto where = [&](std::ptrdiff_t offset) {
        if (wide || offset < 0) return "offset " + std::to_string(offset);
        return position_text(text_position(original(), static_cast<std::size_t>(offset)));
    };
    if (!result) {
        const std::size_t stray = wide ? std::string_view::npos : stray_text_before_root(original());
        if (stray != std::string_view::npos)
            throw SclParseError("XML parse error: text before the document element at " +
                                where(static_cast<std::ptrdiff_t>(stray)));
        throw SclParseError(std::string("XML parse error: ") + result.description() + " at " + where(result.offset));
    }
    if (!doc->document_element()) throw SclParseError("XML parse error: no document element");
    const bool nested = check_names(doc->document_element(), where);
    if (nested_namespace_declarations) *nested_namespace_declarations = nested;
    if (wide) check_decoded_values(doc->document_element());
    return doc;
}

}  // namespace kvx::scl
