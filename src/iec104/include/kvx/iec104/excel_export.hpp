#pragma once
// Export of a ".104" signal list to an Excel workbook: one sheet "Table of signals"
// with one table "signals" of every entry, headings in the current language.
#include <filesystem>

namespace kvx {

class Iec104Config;

/// Writes the workbook (replacing an existing file). Fails (std::runtime_error)
/// without writing anything when the document has no signals or a value is
/// longer than an Excel cell holds.
void export_excel(const std::filesystem::path& file_path, const Iec104Config& document);

}  // namespace kvx
