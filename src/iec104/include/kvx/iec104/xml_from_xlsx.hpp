#pragma once
// The memory-map generator: turns the device's memory-map spreadsheet (every
// signal of one firmware version) into a new ".104" file with default settings,
// written in Windows-1251 as the devices' first tool did.
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "kvx/iec104/xlsx_reader.hpp"

namespace kvx {

inline constexpr std::string_view DEFAULT_NAME_FILE = "templ.104";
inline constexpr std::string_view DEFAULT_104_MODEL = "VELT-default";
inline constexpr std::string_view DEFAULT_104_FW = "1.0.0.0";
/// First spreadsheet row holding a signal.
inline constexpr long FIRST_SIGNAL_ROW = 4;

/// Column (from 1) of each DO attribute, in the order the attributes are written.
inline constexpr std::array<std::pair<std::string_view, long>, 11> SIGNAL_STRUCT = {{
    {"descName", 4}, {"kpAddr", 17}, {"kpLen", 18}, {"kpIndex", 19}, {"nIOA", 34}, {"tGI", 32},
    {"tSpon", 33}, {"vDb", 35}, {"nGroup", 36}, {"vType", 37}, {"dataLabel", 10},
}};

/// Keys that must all be non-empty for a row to become a signal.
inline constexpr std::array<std::string_view, 3> VALID_KEY = {"kpAddr", "nIOA", "vType"};

/// Empty -> ""; a whole floating value -> the integer (12.0 -> "12"); else its text form.
std::string cell_to_str(const XlsxCell& cell);

/// The generated document as Windows-1251 bytes. `created` is the INFO time stamp.
/// A text Windows-1251 cannot hold fails with a message naming the cell.
std::string generate_104_bytes(const XlsxSheet& sheet, std::string_view model, std::string_view fwDevice,
                               std::string_view created);

/// Asked when the output exists; answering false cancels the conversion.
using ConfirmOverwrite = std::function<bool(const std::filesystem::path&)>;

/// Converts the spreadsheet into a ".104" file (default "templ.104" beside the
/// input). With `confirm_overwrite` set, an existing output is replaced only when
/// it answers true; without it, it is replaced. Answers whether the file was written.
bool import_excel(const std::filesystem::path& input_file, std::filesystem::path output_file = {},
                  std::string_view model = DEFAULT_104_MODEL, std::string_view fwDevice = DEFAULT_104_FW,
                  const ConfirmOverwrite& confirm_overwrite = {});

/// Output name proposed from the spreadsheet's file name: 14.13.2.3 -> "0E0D0200.104".
std::string build_output_104_name(const std::filesystem::path& input_file);
/// Model text proposed from the file name: "VELT-ABC 14.13.2.xx", with fallbacks.
std::string build_output_104_model(const std::filesystem::path& input_file);

}  // namespace kvx
