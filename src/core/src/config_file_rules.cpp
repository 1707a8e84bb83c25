/*
 * Rules for configuration file paths and their display text: paths are reduced to one spelling for
 * the recent list, extensions are completed or mapped to a colour key, and template lines are
 * padded. The extension test compares bytes exactly, so the dialog and colour rules lower-case
 * through utf8_to_lower first. That function decodes a character, maps it with lower_code_point
 * and encodes it again with append_utf8.
 */
#include "kvx/core/config_file_rules.hpp"

#include "kvx/core/text_codec.hpp"

#include <algorithm>
#include <filesystem>

namespace kvx {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so the two-byte letter "Ґ" counts
// once.
size_t utf8_length(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}


char32_t lower_code_point(char32_t cp) {
    if (cp >= U'A' && cp <= U'Z') return cp + 0x20;
    // 0xD7 is the multiplication sign, which sits among the capitals and has no lower case.
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 0x20;  // Latin-1 capitals
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;                  // Ѐ..Џ (Є, І, Ї)
    if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;                  // А..Я
    // Ґ (0x490) becomes 0x491. The range 0x482..0x489 holds a sign and combining marks, which have
    // no case.
    if (cp >= 0x460 && cp <= 0x4FF && cp % 2 == 0 && !(cp >= 0x482 && cp <= 0x489))
        return cp + 1;  // paired Cyrillic letters such as Ґ
    return cp;
}

}  // namespace

std::string normalize_path(std::string_view path) {
    // Without this exit an empty path would leave the function as ".".
    if (path.empty()) return {};
    // Works on the text alone: the disk is not read and links are not resolved. "a/./b/../c/"
    // becomes "a/c/", and the loop below then drops the last separator.
    std::filesystem::path normal = std::filesystem::path(std::string(path)).lexically_normal();
    normal.make_preferred();
    std::string text = normal.string();
    const char sep = static_cast<char>(std::filesystem::path::preferred_separator);
    while (text.size() > 1 && text.back() == sep && normal.root_path().string() != text) text.pop_back();
    return text.empty() ? std::string(".") : text;
}

// Erasing before inserting moves a known path to the front instead of listing it twice: with limit
// 3, adding c to a, b, c gives c, a, b. A limit below 1 counts as 1, so the new entry stays.
void recent_files_add(std::vector<std::string>& list, std::string_view path, int limit) {
    const std::string normal = normalize_path(path);
    std::erase(list, normal);
    list.insert(list.begin(), normal);
    const auto keep = static_cast<size_t>(std::max(limit, 1));
    if (list.size() > keep) list.resize(keep);
}

// The path is compared as given, without normalize_path, so it must have the spelling stored in
// the list.
void recent_files_remove(std::vector<std::string>& list, std::string_view path) {
    std::erase_if(list, [&](const std::string& entry) { return entry == path; });
}

std::string utf8_to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        size_t len = 1;
        // The length test sends a sequence cut off by the end of the text to the copying branch
        // instead of reading past it. For Є, 0xD0 0x84 decodes to 0x404, maps to 0x454 and is
        // written as 0xD1 0x94.
        if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
            cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            len = 2;
        } else if (c >= 0xE0 && c < 0xF0 && i + 2 < text.size()) {
            cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3F);
            len = 3;
        } else if (c >= 0x80) {
            // Four-byte sequences and stray bytes are copied unchanged.
            len = c >= 0xF0 ? std::min<size_t>(4, text.size() - i) : 1;
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        append_utf8(out, lower_code_point(cp));
        i += len;
    }
    return out;
}

std::string with_default_extension(std::string_view path, std::string_view default_extension) {
    std::string out(path);
    if (!ends_with(out, default_extension)) out += default_extension;
    return out;
}

std::string save_path_from_dialog(std::string_view chosen, std::string_view default_extension) {
#ifdef _WIN32
    const std::string lowered = utf8_to_lower(chosen);
#else
    // Folder names are case-sensitive here: lower-casing them would point at
    // another (usually missing) folder, so only the file name is lower-cased.
    const std::filesystem::path chosen_path{std::string(chosen)};
    // "/Data/Unit" with the default ".cid" gives "/Data/unit.cid"; a bare name has no folder to
    // put back.
    const std::string folder = chosen_path.has_parent_path() ? chosen_path.parent_path().string() : std::string();
    std::string lowered = utf8_to_lower(chosen_path.filename().string());
    if (!folder.empty()) lowered = (std::filesystem::path(folder) / lowered).string();
#endif
    return with_default_extension(lowered, default_extension);
}

std::string recent_file_color_key(std::string_view path) {
    const std::string lower = utf8_to_lower(path);
    if (ends_with(lower, ".104")) return "protocol_iec104";
    for (std::string_view ext : {".cid", ".icd", ".iid"})
        if (ends_with(lower, ext)) return "protocol_iec61850";
    if (ends_with(lower, ".dnp")) return "protocol_dnp3";
    return {};
}

std::string format_template_line(std::string_view model, std::string_view fw_device, std::string_view description) {
    std::string line(model);
    const size_t length = utf8_length(model);
    // Pads by characters, not bytes, so Cyrillic names line up with Latin ones; a longer model is
    // not cut.
    if (length < 10) line.append(10 - length, ' ');
    line += "(v.:";
    // The last byte gives way to the "x" that follows: "1.23" is shown as "(v.:1.2x)". The empty
    // test keeps size() - 1 from wrapping around.
    if (!fw_device.empty()) line.append(fw_device.substr(0, fw_device.size() - 1));
    line += "x)";
    if (!description.empty()) {
        line += " [";
        line.append(description);
        line += "]";
    }
    return line;
}

}  // namespace kvx
