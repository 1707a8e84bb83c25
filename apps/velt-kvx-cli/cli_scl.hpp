#pragma once
// Subcommands of the "scl" group. Each lives in a table; a source file adds
// its own with a static SclSubcommandRegistration, so new subcommands are new
// entries and the dispatcher stays as it is.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kvx::cli {

struct SclSubcommand {
    std::string usage;  // one line: "scl NAME ARGS  what it does"
    std::function<int(const std::vector<std::string>& args)> run;  // args after the name
};

std::map<std::string, SclSubcommand>& scl_subcommands();

struct SclSubcommandRegistration {
    SclSubcommandRegistration(const std::string& name, SclSubcommand command) {
        scl_subcommands().emplace(name, std::move(command));
    }
};

}  // namespace kvx::cli
