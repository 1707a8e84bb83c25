#pragma once
// Registry of the command-line tool's subcommand groups ("104", "pkg", "scl",
// "device", ...). A group registers itself from its own source file with a
// static CliGroupRegistration; main() dispatches on the first argument.
#include <functional>
#include <stdexcept>
#include <map>
#include <string>
#include <vector>

namespace kvx::cli {

/// Arguments after the group name. Returns the process exit code.
using GroupHandler = std::function<int(const std::vector<std::string>& args)>;

struct CliGroup {
    std::string name;
    std::string usage;  // one or more lines shown by --help
    GroupHandler run;
};

std::map<std::string, CliGroup>& cli_groups();

struct CliGroupRegistration {
    explicit CliGroupRegistration(CliGroup group);
};

/// When `args` ask for the group's usage ("--help", "-h" or "help"), prints it on
/// stdout and answers true: the group then succeeds without doing anything.
bool print_usage_if_asked(const std::string& group, const std::vector<std::string>& args);

/// Thrown by handlers for a wrong command line; main prints it with the usage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace kvx::cli
