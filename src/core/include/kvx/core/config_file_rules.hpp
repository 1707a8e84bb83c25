#pragma once
// Rules of the configuration-file commands that need no window: the recent-files
// list, the path a "Save as" writes to, the colour marker of a recent file and the
// line a template is listed with.
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

/// The platform's normal form of a path: platform separators, no doubled
/// separators, "." and ".." folded, no trailing separator.
std::string normalize_path(std::string_view path);

/// Puts the normal form of `path` first, drops its other occurrences and cuts the
/// list to `limit` entries (at least one).
void recent_files_add(std::vector<std::string>& list, std::string_view path, int limit);
/// Removes every entry equal to `path` (no normalisation).
void recent_files_remove(std::vector<std::string>& list, std::string_view path);

/// The path a save dialog's answer is written to: the file name in lower case
/// (on Windows, where names ignore case, the whole path), then `default_extension`
/// appended unless the text already ends with it exactly.
std::string save_path_from_dialog(std::string_view chosen, std::string_view default_extension);
/// `default_extension` appended unless `path` already ends with it (case-sensitive).
std::string with_default_extension(std::string_view path, std::string_view default_extension);

/// Lower case of UTF-8 text for ASCII, Latin-1 and Cyrillic letters.
std::string utf8_to_lower(std::string_view text);

/// Theme colour key of the marker shown beside a recent file, by its extension:
/// ".104" -> "protocol_iec104"; ".cid", ".icd", ".iid" -> "protocol_iec61850";
/// ".dnp" -> "protocol_dnp3"; empty for anything else.
std::string recent_file_color_key(std::string_view path);

/// A template as listed in the template dialog: the model padded with blanks to
/// ten characters, "(v.:" + the firmware version without its last character +
/// "x)", and " [description]" when there is one.
std::string format_template_line(std::string_view model, std::string_view fw_device,
                                 std::string_view description = {});

}  // namespace kvx
