#pragma once
// ICD files are told by their extension, in any letter case.
#include <algorithm>
#include <cctype>
#include <string_view>

namespace kvx {

inline bool has_icd_extension(std::string_view name) {
    constexpr std::string_view ext = ".icd";
    return name.size() >= ext.size() &&
           std::equal(ext.begin(), ext.end(), name.end() - ext.size(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace kvx
