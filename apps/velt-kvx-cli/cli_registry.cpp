/*
 * Holds the group table in a function-local static, built on first use, so static registrations
 * work in whatever order the source files initialize.
 */
#include "cli_registry.hpp"

#include <iostream>

namespace kvx::cli {

std::map<std::string, CliGroup>& cli_groups() {
    static std::map<std::string, CliGroup> groups;
    return groups;
}

CliGroupRegistration::CliGroupRegistration(CliGroup group) {
    auto name = group.name;
    // emplace keeps the first group when a name repeats.
    cli_groups().emplace(std::move(name), std::move(group));
}

bool print_usage_if_asked(const std::string& group, const std::vector<std::string>& args) {
    if (args.empty() || (args[0] != "--help" && args[0] != "-h" && args[0] != "help")) return false;
    std::cout << cli_groups().at(group).usage;
    return true;
}

}  // namespace kvx::cli
