#pragma once
// The real-world SCL samples and the IEC schemas kept in the shared folder beside
// the repository (../shared, or the folder KVX_SHARED_DIR names at configure
// time). A clone without it still passes: a test that needs one of these files
// starts with KVX_REQUIRE_SHARED and is skipped with a message saying what is
// missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#ifndef KVX_SHARED_DIR
#error "KVX_SHARED_DIR must name the shared folder (tests get it from kvx_add_gtest)"
#endif

namespace kvx::testing {

/// `relative` in the shared folder ("scl-samples/x.cid", "schemas/XSDEd2/SCL.xsd").
inline std::filesystem::path shared_path(const std::string& relative) {
    return std::filesystem::path(KVX_SHARED_DIR) / relative;
}

/// Empty when every one of `relatives` exists in the shared folder; otherwise the
/// skip message naming the first that does not.
inline std::string missing_shared(std::initializer_list<std::string> relatives) {
    for (const std::string& relative : relatives) {
        std::error_code ec;
        if (!std::filesystem::exists(shared_path(relative), ec))
            return "needs " + shared_path(relative).string() +
                   ", which is missing (the shared samples and schemas lie beside the repository; "
                   "configure with -DKVX_SHARED_DIR=FOLDER to name another place)";
    }
    return {};
}

}  // namespace kvx::testing

/// Skips the current test unless every named file or folder is in the shared folder.
#define KVX_REQUIRE_SHARED(...)                                                                        \
    do {                                                                                               \
        if (const std::string kvx_missing = ::kvx::testing::missing_shared({__VA_ARGS__}); !kvx_missing.empty()) \
            GTEST_SKIP() << kvx_missing;                                                               \
    } while (0)
