#pragma once
// A small reader of XLSX workbooks: the cell values of the active worksheet, with
// shared and inline strings, numbers, booleans, errors and the cached values of
// formulas. Dates and styles are not interpreted (a date stays its serial number).
// The workbook is untrusted input: its parts are read as a stream of XML events
// (no tree of a whole worksheet in memory), archive sizes are capped, a shared
// string is stored once however many cells use it, the text and the number of
// cells kept have a budget, and every malformed part ends in XlsxError.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvx {

struct XlsxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// What one workbook may hold: the bytes of its file and of each part, the
/// text it keeps (each string counted with its bookkeeping) and the cells.
/// A memory map of tens of thousands of signals stays far below each.
inline constexpr std::uintmax_t MAX_XLSX_FILE_BYTES = std::uintmax_t{64} << 20;
inline constexpr std::uint64_t MAX_XLSX_PART_BYTES = std::uint64_t{64} << 20;
inline constexpr std::size_t MAX_XLSX_TEXT_BYTES = std::size_t{32} << 20;
inline constexpr std::size_t MAX_XLSX_CELLS = 1'000'000;

struct XlsxCell {
    enum class Kind { Empty, Number, String, Bool, Error };
    Kind kind = Kind::Empty;
    double number = 0;      // Number; Bool as 0 or 1
    std::string_view text;  // String and Error: text kept by the sheet, valid while it lives
};

struct XlsxSheet {
    XlsxSheet() = default;
    // Cells look at the sheet's own texts: a sheet moves, it is never copied.
    XlsxSheet(XlsxSheet&&) = default;
    XlsxSheet& operator=(XlsxSheet&&) = default;
    XlsxSheet(const XlsxSheet&) = delete;
    XlsxSheet& operator=(const XlsxSheet&) = delete;

    std::string name;
    /// row -> column -> cell, both numbered from 1; only cells present in the file.
    std::map<long, std::map<long, XlsxCell>> rows;
    /// Every text the cells show, each once (a deque: its strings never move).
    std::deque<std::string> texts;

    const XlsxCell& cell(long row, long column) const;
    /// The last row holding a cell, 0 for an empty sheet.
    long max_row() const { return rows.empty() ? 0 : rows.rbegin()->first; }
};

/// The active worksheet of a workbook given as bytes.
XlsxSheet read_active_sheet(std::string workbook_bytes);

/// Column number (from 1) to its letters: 1 -> A, 34 -> AH.
std::string column_letters(long column);

}  // namespace kvx
