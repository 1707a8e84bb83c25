#pragma once
// Runs the command-line tool built beside the tests and captures what it prints.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace kvx::test {

struct CliRun {
    int code;            // exit code, -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

inline CliRun run_cli(const std::string& args) {
    const std::string cmd = std::string("'") + KVX_BIN_DIR + "/velt-kvx-cli' " + args + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

/// A path quoted for the shell.
inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace kvx::test
