#pragma once
// Program-wide constants shared by the engine, the GUI and the command-line tool.
#include <array>
#include <map>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::string_view NAME_APP = "VELT_KVX";
inline constexpr std::string_view VER_APP = "2.0.10";
inline constexpr std::string_view EXE_APP = "VELT_KVX.exe";
inline constexpr std::string_view FILE_CONFIG = "settings.json";
inline constexpr std::array<std::string_view, 2> REQUIRED_TEMPLATE_FILES = {"iec104.pkg", "iec61850.pkg"};
/// Folder of the template packages, beside the program or in the working directory.
inline constexpr std::string_view TEMPLATES_DIR = "templates";

/// Per protocol, the lowest value of the third byte of the communication-unit
/// version that supports it.
inline const std::map<std::string, int> MIN_VER_CU_3_NUM = {
    {"iec61850", 0}, {"iec104", 2}, {"dnp3", 255}};

inline constexpr std::array<std::string_view, 11> NAME_PNG_FOR_ICON = {
    "create", "load", "save", "to excel", "imp_from_xsl", "check",
    "download", "upload", "reboot", "recent", "close config"};

}  // namespace kvx
