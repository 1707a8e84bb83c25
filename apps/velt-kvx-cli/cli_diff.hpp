#pragma once
// "scl diff" and "104 diff": two configurations compared as the configurations
// they are (kvx/compare). Like diff(1): exit 0 when equal, 1 when they differ,
// 2 on error.
#include <string>
#include <vector>

namespace kvx::cli {

/// "104 diff A B [--json]"; `args` are those after "diff".
int run_104_diff(const std::vector<std::string>& args);

}  // namespace kvx::cli
