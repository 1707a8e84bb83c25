#pragma once
// Runs the command-line tool built beside the tests and captures what it prints.
#include <sys/wait.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kvx::test {

struct CliRun {
    int code;            // exit code, -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

/// With `max_memory` (bytes) the tool runs with that much address space at most
/// (ulimit -v): going beyond it ends the run with an allocation failure.
inline CliRun run_cli(const std::string& args, std::size_t max_memory = 0) {
    const std::string limit = max_memory ? "ulimit -v " + std::to_string(max_memory >> 10) + " && exec " : "";
    const std::string cmd = limit + "'" + KVX_BIN_DIR + "/velt-kvx-cli' " + args + " 2>&1";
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
