/*
 * Collects the visible columns of every signal as text, then has libxlsxwriter build the workbook
 * in a scratch file, whose bytes finally replace the target. Lengths are checked while the rows
 * are gathered, so an oversized value stops the export before a scratch file exists. The same pass
 * measures the column widths, which are applied once the cells and the table are in place.
 */
#include "kvx/iec104/excel_export.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/translate.hpp"
#include "kvx/iec104/iec104_config.hpp"
#include "kvx/iec104/iec104_tables.hpp"

namespace kvx {
namespace fs = std::filesystem;
namespace {

// Characters (code points) of a UTF-8 text: the width unit of a column.
size_t char_count(const std::string& s) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once, at its lead byte: the three bytes CE 94 74 give 2.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The most characters an Excel cell holds.
constexpr size_t kExcelCellLimit = 32767;

void check(lxw_error err, const char* what) {
    if (err != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + lxw_strerror(err));
}

// The workbook is written to a scratch file first, then moved into place as a whole.
class ScratchFile {
public:
    ScratchFile() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("kvx-export-" + std::to_string(rd()) + std::to_string(rd()) + ".xlsx");
    }
    // The error_code overload keeps the destructor from throwing on a failed removal, which
    // matters while another exception unwinds.
    ~ScratchFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

void export_excel(const fs::path& file_path, const Iec104Config& document) {
    const auto& entries = document.do_elements;
    if (entries.empty()) throw std::runtime_error(tr("The configuration has no signals to export"));
    const auto& columns = IEC104TableConfig::visible_columns();

    std::vector<std::string> headings;
    for (const auto& key : columns) headings.push_back(tr(key));
    std::vector<std::vector<std::string>> rows;
    rows.reserve(entries.size());
    // Widths start at 8 and grow with the values only, not with the headings. With the 2 added at
    // the end, a longest value of 20 gives 22 and a column of short ones gives 10.
    std::vector<size_t> widths(columns.size(), 8);
    for (const auto& entry : entries) {
        // Added before it is filled, so rows.size() in the message below is already this signal's
        // number, counted from 1.
        auto& row = rows.emplace_back();
        for (size_t c = 0; c < columns.size(); ++c) {
            row.push_back(entry.get(columns[c]));
            const size_t length = char_count(row.back());
            // Excel keeps no longer text in a cell; the export stops rather than
            // leave the cell out.
            if (length > kExcelCellLimit)
                throw std::runtime_error(tr("Signal") + " " + std::to_string(rows.size()) + " (" + entry.get("descName") +
                                         "), " + columns[c] + ": " + std::to_string(length) + " " +
                                         tr("characters, more than an Excel cell holds") + " (" +
                                         std::to_string(kExcelCellLimit) + ")");
            widths[c] = std::max(widths[c], length);
        }
    }

    // Declared before the workbook and so destroyed after it: on an exception the workbook is
    // closed first and its file removed afterwards.
    ScratchFile scratch;
    std::unique_ptr<lxw_workbook, lxw_error (*)(lxw_workbook*)> wb(workbook_new(scratch.path().c_str()), workbook_close);
    if (!wb) throw std::runtime_error("Cannot create workbook");
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), "Table of signals");
    // Cells start at row index 1, since row 0 belongs to the table's headings.
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < columns.size(); ++c)
            check(worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), rows[r][c].c_str(),
                                         nullptr),
                  "Cannot write a cell");

    // Sized once, so the pointers collected in column_list stay valid. The headers point into the
    // strings of headings, which must also outlive the call that adds the table.
    std::vector<lxw_table_column> table_columns(columns.size());
    std::vector<lxw_table_column*> column_list;
    for (size_t c = 0; c < columns.size(); ++c) {
        table_columns[c] = lxw_table_column{};
        table_columns[c].header = headings[c].data();  // the library only reads it
        column_list.push_back(&table_columns[c]);
    }
    // The library finds the end of the column list by this null pointer.
    column_list.push_back(nullptr);
    lxw_table_options options{};
    char table_name[] = "signals";
    options.name = table_name;
    options.style_type = LXW_TABLE_STYLE_TYPE_MEDIUM;
    options.style_type_number = 9;
    options.columns = column_list.data();
    // Both corners are inclusive: three signals give rows 0 to 3, heading included.
    check(worksheet_add_table(ws, 0, 0, static_cast<lxw_row_t>(rows.size()), static_cast<lxw_col_t>(columns.size() - 1), &options),
          "Cannot add the table");
    for (size_t c = 0; c < columns.size(); ++c)
        worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), static_cast<double>(widths[c] + 2), nullptr);
    // Closing writes the file, so it must precede the read below. It also frees the workbook, even
    // on failure; release() keeps the deleter from closing it twice.
    check(workbook_close(wb.release()), "Cannot write workbook");
    write_file_atomic(file_path, read_file_bytes(scratch.path()));
}

}  // namespace kvx
