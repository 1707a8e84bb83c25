// "xml" group: well-formedness of the tool's files below a folder, with the
// context and the bytes around each error. Exit 0 when every file is
// well-formed XML.
#include <iostream>

#include "cli_registry.hpp"
#include "kvx/scl/xml_inspector.hpp"

namespace kvx::cli {

namespace {

int xml_inspect(const std::vector<std::string>& args) {
    std::string dir;
    std::string extensions(scl::DEFAULT_INSPECT_EXTENSIONS);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ext" && i + 1 < args.size()) extensions = args[++i];
        else if (dir.empty() && !args[i].starts_with("--")) dir = args[i];
        else throw UsageError("unexpected argument '" + args[i] + "'");
    }
    if (dir.empty()) throw UsageError("xml inspect needs a DIR");
    const scl::InspectSummary summary =
        scl::inspect_folder(dir, scl::parse_extensions(extensions), [](const std::string& line) { std::cout << line << "\n"; });
    return summary.all_well_formed() ? 0 : 1;
}

int run_xml(const std::vector<std::string>& args) {
    if (print_usage_if_asked("xml", args)) return 0;
    if (args.empty() || args[0] != "inspect") throw UsageError("xml needs the subcommand inspect");
    return xml_inspect(std::vector<std::string>(args.begin() + 1, args.end()));
}

const CliGroupRegistration xml_group(
    {"xml",
     "XML files:\n  velt-kvx-cli xml inspect DIR [--ext \".cid,.104\"]  every file with those extensions below DIR "
     "(default \".cid; .icd; .iid; .xml; .104; .dnp\") checked for well-formed XML, with the lines and bytes "
     "around each error\n",
     run_xml});

}  // namespace

}  // namespace kvx::cli
