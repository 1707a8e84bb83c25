// "template" group: the templates shipped with the program (found as the GUI
// finds them: beside the program, under ../share/velt-kvx when installed, or in
// the folder given with --templates) and new configurations made from them.
#include <iostream>
#include <optional>

#include "cli_host.hpp"
#include "cli_registry.hpp"
#include "kvx/core/paths.hpp"
#include "kvx/protocols/protocol_registry.hpp"

namespace kvx::cli {
namespace {

// A missing key and a value that is not a string both give an empty text, so one incomplete
// template neither breaks the listing nor throws during the search by id.
std::string text_or_empty(const TemplateItem& item, const char* key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The id is checked before anything is created, so a mistyped protocol is reported as a usage
// error.
std::unique_ptr<BaseProtocol> protocol_for(const std::string& id, Host& host) {
    if (!ProtocolRegistry::get_class(id)) throw UsageError("unknown protocol '" + id + "'");
    return ProtocolRegistry::create(id, host);
}

// "--templates DIR" is taken out first, wherever it stands, and set before any template is read.
// What remains can then be told apart by count and first word: two arguments for list, four for
// new.
int run(const std::vector<std::string>& all_args) {
    if (print_usage_if_asked("template", all_args)) return 0;
    std::vector<std::string> args;
    for (std::size_t i = 0; i < all_args.size(); ++i) {
        if (all_args[i] == "--templates") {
            if (i + 1 >= all_args.size()) throw UsageError("--templates needs a folder");
            set_templates_dir(all_args[++i]);
        } else {
            args.push_back(all_args[i]);
        }
    }
    // Declared before the protocol objects that are created with a reference to it, so it is
    // destroyed after them.
    CliHost host;
    if (args.size() == 2 && args[0] == "list") {
        const auto protocol = protocol_for(args[1], host);
        for (const auto& item : protocol->get_templates())
            std::cout << text_or_empty(item, "id") << "  " << text_or_empty(item, "model") << "  "
                      << text_or_empty(item, "fwDevice") << "\n";
        return 0;
    }
    if (args.size() == 4 && args[0] == "new") {
        const auto protocol = protocol_for(args[1], host);
        // The first template with the wanted id is used and the function returns from inside the
        // loop. The throw after it is reached only when no id matched.
        for (const auto& item : protocol->get_templates()) {
            if (text_or_empty(item, "id") != args[2]) continue;
            protocol->load_from_template(item);
            if (!protocol->save_to_file(args[3])) throw std::runtime_error("Configuration was not saved to " + args[3]);
            std::cout << "Saved: " << args[3] << "\n";
            return 0;
        }
        throw std::runtime_error("No valid " + args[1] + " template '" + args[2] + "' in " + templates_dir().string());
    }
    throw UsageError("wrong command or arguments");
}

// Constructed at program start, this object ties the group's name to its usage text and to run.
const CliGroupRegistration registration{{
    "template",
    "  template list iec104|iec61850 [--templates DIR]        the shipped templates: id, model, firmware\n"
    "  template new iec104|iec61850 ID OUT [--templates DIR]  a new configuration from a template, saved to OUT\n",
    run,
}};

}  // namespace
}  // namespace kvx::cli
