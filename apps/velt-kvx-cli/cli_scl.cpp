// "scl" group: inspect and save IEC 61850 SCL files.
#include "cli_scl.hpp"

#include <nlohmann/json.hpp>

#include <iostream>
#include <string_view>

#include "cli_registry.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::cli {

// The table is created by the first call, so a registration object in another source file can add
// to it before this file's own statics are initialized.
std::map<std::string, SclSubcommand>& scl_subcommands() {
    static std::map<std::string, SclSubcommand> table;
    return table;
}

namespace {

using scl::Iec61850Config;
using scl::SignalItem;
using scl::SignalKind;

std::size_t count_in_local_ied(const Iec61850Config& doc, std::string_view tag) {
    std::size_t n = 0;
    doc.for_each(doc.get_local_ied(), tag, [&](pugi::xml_node) { ++n; });
    return n;
}

// Only childless DA and BDA items count. An item with children adds the leaves below it and not
// itself, so a DA holding two plain BDAs gives 2, and a DO or LN without children gives 0.
std::size_t count_leaves(const std::vector<SignalItem>& items) {
    std::size_t n = 0;
    for (const SignalItem& i : items) {
        if (i.children.empty()) n += (i.kind == SignalKind::da || i.kind == SignalKind::bda) ? 1 : 0;
        else n += count_leaves(i.children);
    }
    return n;
}

int scl_info(const std::vector<std::string>& args) {
    if (args.size() != 1) throw UsageError("scl info needs exactly one FILE");
    auto doc = Iec61850Config::from_file(args[0]);
    scl::SclSummary s = doc->get_summary();
    // ordered_json prints the keys in the order they are assigned below; a plain json object would
    // sort them by name.
    nlohmann::ordered_json j;
    j["Root tag"] = s.root_tag;
    j["IED count"] = s.ied_count;
    j["Substation count"] = s.substation_count;
    j["Communication count"] = s.communication_count;
    j["IED name"] = doc->get_ied_name();
    j["LDevice count"] = count_in_local_ied(*doc, "LDevice");
    // SCL gives the logical node zero its own element name, LN0, so both tags are added to get the
    // number of logical nodes.
    j["LN count"] = count_in_local_ied(*doc, "LN0") + count_in_local_ied(*doc, "LN");
    j["Signal leaves"] = count_leaves(doc->signal_tree.get_signal_tree());
    j["DataSet count"] = count_in_local_ied(*doc, "DataSet");
    j["ReportControl count"] = count_in_local_ied(*doc, "ReportControl");
    j["GSEControl count"] = count_in_local_ied(*doc, "GSEControl");
    j["ExtRef count"] = count_in_local_ied(*doc, "ExtRef");
    j["Config revision"] = doc->nameplate.get_config_revision();
    std::cout << j.dump(2) << "\n";
    return 0;
}

// Prints depth first, a parent before its children, with seven tab-separated columns. A field that
// is empty still gets its tab, so columns keep their positions for scripts.
void print_signals(const std::vector<SignalItem>& items, std::string& line) {
    for (const SignalItem& i : items) {
        line.assign(scl::kind_name(i.kind));
        for (const std::string* f : {&i.ldInst, &i.lnName, &i.doName, &i.daName, &i.fc, &i.bType}) {
            line += '\t';
            line += *f;
        }
        line += '\n';
        // The line has to go out before the recursion, because the children overwrite the same
        // buffer; sharing it saves an allocation per signal.
        std::cout << line;
        print_signals(i.children, line);
    }
}

int scl_signals(const std::vector<std::string>& args) {
    if (args.size() != 1) throw UsageError("scl signals needs exactly one FILE");
    auto doc = Iec61850Config::from_file(args[0]);
    std::string line;
    print_signals(doc->signal_tree.get_signal_tree(), line);
    return 0;
}

int scl_save(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string form = "full";
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The option may stand before, between or after the two files, and the last one given
        // wins. ++i consumes the value so that it isn't taken for a file.
        if (args[i] == "--form") {
            if (i + 1 >= args.size()) throw UsageError("--form needs a value");
            form = args[++i];
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) throw UsageError("scl save needs IN and OUT");
    // Checked before the input is loaded. The choice of bytes further down relies on it: whatever
    // is neither no-extref nor iid-standard is treated as iid-clean there.
    if (form != "full" && form != "no-extref" && form != "iid-standard" && form != "iid-clean")
        throw UsageError("unknown form '" + form + "'");
    auto doc = Iec61850Config::from_file(files[0]);
    std::vector<std::string> errors = doc->validate_before_export();
    // Validation errors end the run with exit code 1 before anything is written. They are joined
    // on one line, so two errors read as "first; second".
    if (!errors.empty()) {
        std::string text;
        for (const auto& e : errors) text += (text.empty() ? "" : "; ") + e;
        std::cerr << "velt-kvx-cli: " << text << "\n";
        return 1;
    }
    // The full form is written by the document itself; the other forms come back as text and are
    // written below.
    if (form == "full") {
        doc->save_to_file(files[1]);
        return 0;
    }
    std::string bytes = form == "no-extref"    ? doc->prepare_to_save_without_extref()
                        : form == "iid-standard" ? doc->prepare_iid(scl::IidMode::standard)
                                                 : doc->prepare_iid(scl::IidMode::clean);
    write_file_atomic(files[1], bytes);
    return 0;
}

const SclSubcommandRegistration info_cmd("info", {"scl info FILE  summary of an SCL file as JSON", scl_info});
const SclSubcommandRegistration signals_cmd(
    "signals", {"scl signals FILE  signal tree of the local IED: kind, ldInst, lnName, doName, daName, fc, bType",
                scl_signals});
const SclSubcommandRegistration save_cmd(
    "save", {"scl save IN OUT [--form full|no-extref|iid-standard|iid-clean]  check and write in save form", scl_save});

std::string scl_usage() {
    std::string text;
    for (const auto& [name, cmd] : scl_subcommands()) text += "  velt-kvx-cli " + cmd.usage + "\n";
    return text;
}

// Returns the subcommand's exit code, or throws UsageError when the name is absent or not in the
// table.
int run_scl(const std::vector<std::string>& args) {
    // Subcommands register from several files; by now all of them have, so
    // the group's usage lists them all.
    cli_groups().at("scl").usage = "SCL files:\n" + scl_usage();
    if (!args.empty() && (args[0] == "help" || args[0] == "--help")) {
        std::cout << cli_groups().at("scl").usage;
        return 0;
    }
    if (args.empty()) throw UsageError("scl needs a subcommand");
    auto it = scl_subcommands().find(args[0]);
    if (it == scl_subcommands().end()) throw UsageError("unknown scl subcommand '" + args[0] + "'");
    // The handler sees only what follows its name: {"info", "a.scd"} arrives there as {"a.scd"},
    // which is why scl_info expects exactly one argument.
    return it->second.run(std::vector<std::string>(args.begin() + 1, args.end()));
}

// The usage here is a placeholder. Other source files may not have registered their subcommands
// yet at this point, so run_scl builds the full list when it is called.
const CliGroupRegistration scl_group(
    {"scl", "SCL files:\n  velt-kvx-cli scl help  lists the subcommands (info, signals, save, ...)\n", run_scl});

}  // namespace

}  // namespace kvx::cli
