/*
 * Finds the XML files of a folder, parses each one and writes a text report through a LineWriter.
 * inspect_folder() collects the files and hands them to inspect_xml_file(), which reads the bytes,
 * lets locate_xml_error() find the first problem and has write_xml_error_report() print the lines
 * and bytes around it. The parser's position is first turned into a byte offset, and the line and
 * column shown are counted anew from that offset. Offsets refer to the whole file, including a
 * byte order mark, while lines and columns start after it.
 */
#include "kvx/scl/xml_inspector.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "kvx/core/text_codec.hpp"
#include "libxml_document.hpp"

namespace kvx::scl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
/// Bytes shown on each side of the error column.
constexpr std::size_t BYTE_WINDOW = 20;

/// The lines of the text, split at CR LF, LF or CR; a final line end opens no
/// further line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // CR LF counts as one line end; without this skip the LF would add an empty line and shift
        // the numbers of all that follow.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

/// True when the declaration names an encoding of one byte per character
/// (windows-1251, ISO-8859-1, ...): columns then count bytes.
bool single_byte_encoding(std::string_view bytes) {
    // Without a declared encoding the text is taken as UTF-8, the default of XML, so columns count
    // characters.
    const std::string enc = declared_encoding(bytes);
    return !enc.empty() && enc.find("utf") == std::string::npos && enc.find("ucs") == std::string::npos;
}

/// One character of the line at `pos`: a UTF-8 sequence, or a single byte when
/// the bytes there are no UTF-8 (or the text is single-byte). Advances `pos`.
void step_character(std::string_view line, std::size_t& pos, bool single_byte) {
    char32_t cp;
    // The extra step on failure moves past the bad byte, so the loops that call this always make
    // progress.
    if (single_byte || !next_code_point(line, pos, cp)) ++pos;
}

/// The line decoded as UTF-8, each byte that is no UTF-8 shown as U+FFFD.
std::string decode_line(std::string_view line) {
    std::string text;
    text.reserve(line.size());
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t start = pos;
        char32_t cp;
        if (next_code_point(line, pos, cp)) text.append(line.substr(start, pos - start));
        else {
            text.append(REPLACEMENT_CHARACTER);
            ++pos;
        }
    }
    return text;
}

/// b'...': printable ASCII as itself, \\ and \' escaped, \t \n \r, others \xNN.
std::string quoted_bytes(std::string_view bytes) {
    std::string out = "b'";
    // Taken as unsigned, bytes from 0x80 up stay positive and print as two hex digits instead of a
    // sign-extended number.
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
        else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "'";
}

std::string hex_bytes(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // Room for a space, two digits and the terminating null; the first byte goes without the
        // space.
        char hex[4];
        std::snprintf(hex, sizeof hex, out.empty() ? "%02x" : " %02x", c);
        out += hex;
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Splits at commas, semicolons and white space, and gives each extension in lower case with a
// leading dot: "XML; .scd icd" becomes ".icd", ".scd" and ".xml". Duplicates collapse in the set,
// and text made of separators alone gives an empty set.
std::set<std::string> parse_extensions(std::string_view value) {
    std::set<std::string> out;
    const std::string text = lower(value);
    auto separator = [](char c) { return c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c)); };
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && separator(text[i])) ++i;
        std::size_t end = i;
        while (end < text.size() && !separator(text[end])) ++end;
        if (end > i) {
            std::string part = text.substr(i, end - i);
            out.insert(part.front() == '.' ? part : "." + part);
        }
        i = end;
    }
    return out;
}

// Searches subfolders too and compares extensions in lower case, so `extensions` must hold
// lower-case entries with their dot, as parse_extensions() makes them. A root that is no folder
// gives an empty list; an error during the walk ends it and keeps the files found so far.
std::vector<fs::path> find_files_by_extensions(const fs::path& root_dir, const std::set<std::string>& extensions) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(root_dir, ec)) return files;
    for (fs::recursive_directory_iterator it(root_dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, so that a file whose status cannot be read is skipped without
        // ending the walk.
        std::error_code fe;
        if (it->is_regular_file(fe) && extensions.count(lower(it->path().extension().string())))
            files.push_back(it->path());
    }
    // The order of a directory walk is unspecified; sorting makes reports of the same folder
    // comparable.
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<XmlErrorLocation> locate_xml_error(std::string_view bytes) {
    const detail::ParsedXml parsed = detail::parse_xml(bytes, "file");
    if (!parsed.error) return std::nullopt;
    // The parser counts lines at line feeds only and columns in characters
    // from 1, after a byte order mark: find the byte it means first.
    const bool single_byte = single_byte_encoding(bytes);
    std::size_t at = bytes.starts_with(UTF8_BOM) ? UTF8_BOM.size() : 0;
    for (long line = 1; line < parsed.error->line && at < bytes.size(); ++line) {
        const std::size_t lf = bytes.find('\n', at);
        at = lf == std::string_view::npos ? bytes.size() : lf + 1;
    }
    // Stopping at the line feed keeps a column beyond the end of the line from running into the
    // next one.
    for (long c = 1; c < parsed.error->column && at < bytes.size() && bytes[at] != '\n'; ++c)
        step_character(bytes, at, single_byte);

    // Then its line and column as an editor shows them.
    XmlErrorLocation error;
    error.offset = at;
    std::size_t line_start = bytes.starts_with(UTF8_BOM) ? UTF8_BOM.size() : 0;
    for (std::size_t i = line_start; i < at; ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r') continue;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        ++error.line;
        line_start = i + 1;
    }
    // Uses the same character steps as the first pass, so both agree on what one column is.
    for (std::size_t i = line_start; i < at; ++error.column) step_character(bytes, i, single_byte);
    error.message = parsed.error->message + ": line " + std::to_string(error.line) + ", column " +
                    std::to_string(error.column);
    return error;
}

// `bytes` must be the same text that `error` was located in, since its line and offset are used to
// index it.
void write_xml_error_report(std::string_view bytes, const XmlErrorLocation& error, const LineWriter& writer) {
    writer("XML ERROR: " + error.message);
    const std::size_t body_start = bytes.starts_with(UTF8_BOM) ? UTF8_BOM.size() : 0;
    const std::vector<std::string_view> lines = split_lines(bytes.substr(body_start));
    writer("");
    writer("--- CONTEXT ---");
    const std::size_t first = error.line > 3 ? error.line - 3 : 1;
    const std::size_t last = std::min(lines.size(), error.line + 3);
    const std::string line_number = std::to_string(error.line);
    for (std::size_t n = first; n <= last; ++n) {
        writer((n == error.line ? ">>> " : "    ") + std::to_string(n) + ": " + decode_line(lines[n - 1]));
        if (n == error.line) writer(std::string(4 + error.column + line_number.size() + 2, ' ') + "^");
    }
    writer("");
    writer("--- BYTE INFO ---");
    if (error.line > lines.size()) {
        writer("Around bytes: ");
        writer("Hex: ");
        return;
    }
    const std::string_view line = lines[error.line - 1];
    // The lines are views into `bytes`, not copies, so the distance between the pointers is the
    // line's offset in the file.
    const std::size_t line_offset = static_cast<std::size_t>(line.data() - bytes.data());
    const std::size_t at = std::min(line.size(), error.offset > line_offset ? error.offset - line_offset : 0);
    // Twenty bytes on each side within the line: position 30 shows bytes 10 to 49, position 5
    // starts at byte 0.
    const std::size_t from = at > BYTE_WINDOW ? at - BYTE_WINDOW : 0;
    const std::string_view around = line.substr(from, std::min(line.size(), at + BYTE_WINDOW) - from);
    writer("Around bytes: " + quoted_bytes(around));
    writer("Hex: " + hex_bytes(around));
}

InspectOutcome inspect_xml_file(const fs::path& path, const LineWriter& writer) {
    writer("FILE: " + path.string());
    std::string bytes;
    try {
        // A file that cannot be read is reported and counted by the caller, so it does not end the
        // inspection of a whole folder.
        bytes = detail::read_bounded_file(path);
    } catch (const std::exception& e) {
        writer(std::string("NOT READ: ") + e.what());
        return InspectOutcome::not_read;
    }
    writer("SIZE: " + std::to_string(bytes.size()));
    const std::optional<XmlErrorLocation> error = locate_xml_error(bytes);
    if (!error) {
        writer("XML OK");
        return InspectOutcome::well_formed;
    }
    write_xml_error_report(bytes, *error, writer);
    return InspectOutcome::ill_formed;
}

InspectSummary inspect_folder(const fs::path& root_dir, const std::set<std::string>& extensions,
                              const LineWriter& writer, const std::atomic<bool>* cancel) {
    InspectSummary summary;
    const std::vector<fs::path> files = find_files_by_extensions(root_dir, extensions);
    writer("Found files: " + std::to_string(files.size()));
    writer("");
    for (const fs::path& file : files) writer(file.string());
    for (const fs::path& file : files) {
        // Cancelling takes effect between files: the one in progress is finished, and the summary
        // counts only files that were begun. A null `cancel` means the run cannot be stopped.
        if (cancel && cancel->load()) break;
        writer("");
        writer(std::string(100, '='));
        ++summary.files;
        switch (inspect_xml_file(file, writer)) {
            case InspectOutcome::well_formed:
                break;
            case InspectOutcome::ill_formed:
                ++summary.ill_formed;
                break;
            case InspectOutcome::not_read:
                ++summary.not_read;
                break;
        }
    }
    return summary;
}

}  // namespace kvx::scl
