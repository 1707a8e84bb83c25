// velt-kvx-cli: the engine from a shell. Exit code 0 on success; on failure one
// clear message on stderr and a non-zero code.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli_registry.hpp"
#include "kvx/core/constants.hpp"
#include "kvx/core/paths.hpp"

namespace {

// The caller chooses the stream: help that was asked for goes to stdout, help shown because no
// argument was given goes to stderr with exit code 2.
void print_help(std::ostream& out) {
    out << "Usage: velt-kvx-cli [--version | --help | GROUP COMMAND ARGS...]\n\n"
        << "  --version   print the program version\n"
        << "  --help      print this help\n";
    for (const auto& [name, group] : kvx::cli::cli_groups()) out << "\n" << group.usage;
}

}  // namespace

int main(int argc, char** argv) {
    kvx::init_program_location(argv[0]);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        print_help(std::cerr);
        return 2;
    }
    if (args[0] == "--version") {
        std::cout << kvx::NAME_APP << " " << kvx::VER_APP << "\n";
        return 0;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        print_help(std::cout);
        return 0;
    }
    // The iterator is kept for the handlers below, which print the usage text of the group that
    // failed.
    auto it = kvx::cli::cli_groups().find(args[0]);
    if (it == kvx::cli::cli_groups().end()) {
        std::cerr << "velt-kvx-cli: unknown command '" << args[0] << "' (see --help)\n";
        return 2;
    }
    try {
        // The group name is dropped: "scl validate a.cid" hands the group "validate" and "a.cid".
        return it->second.run(std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const kvx::cli::UsageError& e) {
        // A wrong command line gets the message, the group's usage and code 2; other failures get
        // the message alone and code 1.
        std::cerr << "velt-kvx-cli: " << e.what() << "\n" << it->second.usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "velt-kvx-cli: " << e.what() << "\n";
        return 1;
    }
}
