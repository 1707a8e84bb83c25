#include "cli_registry.hpp"

namespace kvx::cli {

std::map<std::string, CliGroup>& cli_groups() {
    static std::map<std::string, CliGroup> groups;
    return groups;
}

CliGroupRegistration::CliGroupRegistration(CliGroup group) {
    auto name = group.name;
    cli_groups().emplace(std::move(name), std::move(group));
}

}  // namespace kvx::cli
