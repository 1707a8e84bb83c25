// "104" group: the IEC 104 document from a shell.
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "cli_diff.hpp"
#include "cli_registry.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/core/translate.hpp"
#include "kvx/iec104/excel_export.hpp"
#include "kvx/iec104/iec104_config.hpp"
#include "kvx/iec104/xml_from_xlsx.hpp"

namespace kvx::cli {
namespace {

namespace fs = std::filesystem;

// Positional arguments and "--name value" / "--flag" options.
struct Args {
    // Kept in command-line order: run lets only two through, so the commands read at(0) as input
    // and at(1) as output.
    std::vector<std::string> positional;
    // Keyed by the name with its dashes; a flag is stored as "1", and an option given twice keeps
    // its last value.
    std::map<std::string, std::string> options;
};

// Sorts the words by the two sets the caller passes: a name in with_value consumes the next word,
// a name in flags stands alone, and other words starting with "--" are refused.
Args split(const std::vector<std::string>& args, const std::set<std::string>& with_value,
           const std::set<std::string>& flags) {
    Args out;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (with_value.count(a)) {
            if (i + 1 >= args.size()) throw UsageError("option " + a + " needs a value");
            // The value is taken as it stands, even when it looks like an option: "--model
            // --force" stores "--force" under "--model" and sets no flag.
            out.options[a] = args[++i];
        } else if (flags.count(a)) {
            out.options[a] = "1";
        } else if (a.starts_with("--")) {
            throw UsageError("unknown option " + a);
        } else {
            out.positional.push_back(a);
        }
    }
    return out;
}

int save(const Args& a) {
    const auto cfg = Iec104Config::from_file(a.positional.at(0));
    write_file_atomic(a.positional.at(1), cfg.prepare_to_save());
    return 0;
}

int export_xlsx(const Args& a) {
    if (auto it = a.options.find("--lang"); it != a.options.end()) {
        // Checked before set_language, so a wrong value stops the command before a file is read;
        // without --lang the language in force stays.
        if (it->second != "UA" && it->second != "EN") throw UsageError("--lang takes UA or EN");
        set_language(it->second);
    }
    const auto cfg = Iec104Config::from_file(a.positional.at(0));
    export_excel(a.positional.at(1), cfg);
    return 0;
}

int from_xlsx(const Args& a) {
    const fs::path out = a.positional.at(1);
    // With an error code, exists reports failure without throwing; a path it cannot examine then
    // counts as not existing.
    std::error_code ec;
    if (!a.options.count("--force") && fs::exists(out, ec))
        throw std::runtime_error("Output file exists (use --force to replace it): " + out.string());
    const auto opt = [&](const char* name, std::string_view fallback) {
        const auto it = a.options.find(name);
        return it == a.options.end() ? std::string(fallback) : it->second;
    };
    import_excel(a.positional.at(0), out, opt("--model", DEFAULT_104_MODEL), opt("--fw", DEFAULT_104_FW));
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (print_usage_if_asked("104", args)) return 0;
    if (args.empty()) throw UsageError("missing command");
    const std::string command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Handled before split, which does not know --json and would refuse it.
    if (command == "diff") return run_104_diff(rest);
    const auto a = split(rest, {"--lang", "--model", "--fw"}, {"--force"});
    // Tested before the command name is matched, so "104 nosuch X" is answered with the path
    // count, not with "unknown command".
    if (a.positional.size() != 2) throw UsageError("104 " + command + " takes two paths");
    if (command == "save") return save(a);
    if (command == "export-xlsx") return export_xlsx(a);
    if (command == "from-xlsx") return from_xlsx(a);
    throw UsageError("unknown command '" + command + "'");
}

// Nothing else here refers to run; this object, built during static initialisation, carries it
// together with the group's name and help text.
const CliGroupRegistration registration{{
    "104",
    "  104 save IN.104 OUT.104                      load a .104 file and write it in the device's form\n"
    "  104 diff A.104 B.104 [--json]                what differs from A to B (exit 0 equal, 1 differ, 2 error)\n"
    "  104 export-xlsx IN.104 OUT.xlsx [--lang UA|EN]  export the signal table to Excel\n"
    "  104 from-xlsx IN.xlsx OUT.104 [--model M] [--fw V] [--force]\n"
    "                                               generate a .104 file from a memory-map spreadsheet\n",
    run,
}};

}  // namespace
}  // namespace kvx::cli
