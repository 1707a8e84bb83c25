#pragma once
// Diagnosis of files that should be well-formed XML (the tool's configuration
// files: SCL, ".104", ".dnp"): every file with chosen extensions below a folder
// is parsed strictly, and for one that is not well-formed the report shows the
// parser's message, the lines around the error with a caret under the column,
// and the bytes around the error position in hexadecimal, so that stray bytes
// and encoding damage can be found. No schema or SCL check is done here.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::scl {

/// The extensions the inspector starts with.
inline constexpr std::string_view DEFAULT_INSPECT_EXTENSIONS = ".cid; .icd; .iid; .xml; .104; .dnp";

/// Receives the report one line at a time (without its line end).
using LineWriter = std::function<void(const std::string& line)>;

/// The set of extensions in a text: trimmed, lower-cased, split at every run
/// of commas, blanks and semicolons; a part without a leading "." gets one.
std::set<std::string> parse_extensions(std::string_view value);

/// Every regular file below `root_dir` (all levels) whose last extension, in
/// lower case, is in `extensions`, sorted by path. A folder that does not exist
/// gives none; unreadable subfolders are passed over.
std::vector<std::filesystem::path> find_files_by_extensions(const std::filesystem::path& root_dir,
                                                            const std::set<std::string>& extensions);

/// Where a document stops being well-formed XML (namespaces included).
struct XmlErrorLocation {
    std::string message;     ///< the parser's text with the line and column
    std::size_t line = 1;    ///< from 1; lines end at CR LF, LF or CR
    std::size_t column = 0;  ///< from 0: characters before the error on its line
    std::size_t offset = 0;  ///< the error's byte in the document (its size at the end)
};

/// The first error of `bytes`, or nothing when they are a well-formed document.
/// Nothing outside the bytes is read and no entity is expanded.
std::optional<XmlErrorLocation> locate_xml_error(std::string_view bytes);

/// The report lines of an error: "XML ERROR: ...", the context with the caret
/// and the byte information.
void write_xml_error_report(std::string_view bytes, const XmlErrorLocation& error, const LineWriter& writer);

enum class InspectOutcome { well_formed, ill_formed, not_read };

/// Reads the file (up to the tools' size limit) and writes its report: "FILE: ",
/// "SIZE: ", then "XML OK" or the error report; a file that cannot be read gets
/// a "NOT READ: " line with the reason.
InspectOutcome inspect_xml_file(const std::filesystem::path& path, const LineWriter& writer);

struct InspectSummary {
    std::size_t files = 0;
    std::size_t ill_formed = 0;
    std::size_t not_read = 0;
    bool all_well_formed() const { return ill_formed == 0 && not_read == 0; }
};

/// The whole check of a folder: "Found files: " with the count, an empty line,
/// every path, then per file an empty line, a rule of "=" and its report.
/// Stops between files once `cancel` is set.
InspectSummary inspect_folder(const std::filesystem::path& root_dir, const std::set<std::string>& extensions,
                              const LineWriter& writer, const std::atomic<bool>* cancel = nullptr);

}  // namespace kvx::scl
