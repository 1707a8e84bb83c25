#pragma once
#include <string>
#include <unordered_map>

namespace kvx {
/// The translation table of a language code ("UA" or "EN").
const std::unordered_map<std::string, std::string>& translation_table(const std::string& language);
}  // namespace kvx
