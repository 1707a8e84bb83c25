#pragma once
// One entry of a file dialog's type list: a name and blank-separated patterns,
// for example {"IEC61850 files", "*.cid *.icd *.iid"}.
#include <string>
#include <vector>

namespace kvx {

struct FileFilter {
    std::string name;
    std::string pattern;
    bool operator==(const FileFilter&) const = default;
};

using FileFilters = std::vector<FileFilter>;

}  // namespace kvx
