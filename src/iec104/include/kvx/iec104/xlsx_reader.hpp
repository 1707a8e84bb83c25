#pragma once
// A small reader of XLSX workbooks: the cell values of the active worksheet, with
// shared and inline strings, numbers, booleans, errors and the cached values of
// formulas. Dates and styles are not interpreted (a date stays its serial number).
// The workbook is untrusted input: archive sizes are capped and every malformed
// part ends in XlsxError.
#include <map>
#include <stdexcept>
#include <string>

namespace kvx {

struct XlsxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct XlsxCell {
    enum class Kind { Empty, Number, String, Bool, Error };
    Kind kind = Kind::Empty;
    double number = 0;  // Number; Bool as 0 or 1
    std::string text;   // String and Error
};

struct XlsxSheet {
    std::string name;
    /// row -> column -> cell, both numbered from 1; only cells present in the file.
    std::map<long, std::map<long, XlsxCell>> rows;

    const XlsxCell& cell(long row, long column) const;
    /// The last row holding a cell, 0 for an empty sheet.
    long max_row() const { return rows.empty() ? 0 : rows.rbegin()->first; }
};

/// The active worksheet of a workbook given as bytes.
XlsxSheet read_active_sheet(std::string workbook_bytes);

/// Column number (from 1) to its letters: 1 -> A, 34 -> AH.
std::string column_letters(long column);

}  // namespace kvx
