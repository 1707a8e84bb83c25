/*
 * Compares two configuration files of the same kind and turns the outcome into text or JSON and an
 * exit status. Both commands take the same path: parse checks the words, then report runs a
 * function that loads the two files and compares them, and prints what it returns. Loading happens
 * inside that function so that report can turn a file error into status 2. Argument errors are
 * thrown before report is entered and go to the caller as UsageError.
 */
#include "cli_diff.hpp"

#include <exception>
#include <functional>
#include <iostream>

#include "cli_registry.hpp"
#include "cli_scl.hpp"
#include "kvx/compare/difference_text.hpp"
#include "kvx/compare/iec104_compare.hpp"
#include "kvx/compare/scl_compare.hpp"
#include "kvx/core/json_text.hpp"
#include "kvx/iec104/iec104_config.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::cli {

namespace {

// Exactly two files once parse has returned, the first being the "before" side; `ied` stays empty
// when no name was given.
struct DiffArgs {
    std::vector<std::string> files;
    bool json = false;
    std::string ied;
};

// `command` only names the command in the error text. With takes_ied false, "--ied" falls through
// to the unknown options, which is how "104 diff" refuses it.
DiffArgs parse(const std::string& command, const std::vector<std::string>& args, bool takes_ied) {
    DiffArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            out.json = true;
        } else if (takes_ied && args[i] == "--ied") {
            // An empty name is refused because an empty `ied` already means that none was given.
            if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError("--ied needs an IED name");
            out.ied = args[++i];
        } else if (args[i].starts_with("--")) {
            throw UsageError("unknown option " + args[i]);
        } else {
            out.files.push_back(args[i]);
        }
    }
    if (out.files.size() != 2) throw UsageError(command + " needs two files");
    return out;
}

// Runs a compare; a file that cannot be read or loaded is the error status 2
// (a difference is 1), as diff(1) has it.
int report(const DiffArgs& args, const std::function<compare::Difference()>& compare) {
    // Declared outside the try block so that only loading and comparing are covered by the
    // handler; an error while printing is not turned into status 2.
    compare::Difference difference;
    try {
        difference = compare();
    } catch (const std::exception& e) {
        std::cerr << "velt-kvx-cli: " << e.what() << "\n";
        return 2;
    }
    if (args.json) std::cout << json_text(compare::difference_json(difference)) << "\n";
    else std::cout << compare::difference_text(difference);
    return difference.equal() ? 0 : 1;
}

int scl_diff(const std::vector<std::string>& args) {
    const DiffArgs a = parse("scl diff", args, true);
    return report(a, [&] {
        const auto before = scl::Iec61850Config::from_file(a.files[0]);
        const auto after = scl::Iec61850Config::from_file(a.files[1]);
        return compare::compare_scl(*before, *after, {a.ied});
    });
}

const SclSubcommandRegistration diff_cmd(
    "diff", {"scl diff A B [--json] [--ied NAME]  what differs from A to B as a tree (JSON with --json); "
             "exit 0 when equal, 1 when they differ, 2 on error",
             scl_diff});

}  // namespace

int run_104_diff(const std::vector<std::string>& args) {
    const DiffArgs a = parse("104 diff", args, false);
    return report(a, [&] {
        const Iec104Config before = Iec104Config::from_file(a.files[0]);
        const Iec104Config after = Iec104Config::from_file(a.files[1]);
        return compare::compare_104(before, after);
    });
}

}  // namespace kvx::cli
