#include "translation_tables.hpp"

namespace kvx {

// The full tables are being written; until then every key shows as itself.
const std::unordered_map<std::string, std::string>& translation_table(const std::string&) {
    static const std::unordered_map<std::string, std::string> empty;
    return empty;
}

}  // namespace kvx
