// "scl" subcommands that read another IED online over MMS: read-online prints
// its runtime record as JSON, import-online merges it into a configuration.
#include <nlohmann/json.hpp>

#include <iostream>
#include <stdexcept>

#include "cli_registry.hpp"
#include "cli_scl.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/mms/mms_external_ied_reader.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::cli {

namespace {

using nlohmann::ordered_json;

struct OnlineArgs {
    std::string ip;
    // The standard TCP port for MMS, used unless --port is given.
    int port = 102;
    std::vector<std::string> files;
};

// Shared by both online commands. Options may stand anywhere among the files and the last of a
// repeated option wins; the number of files is left for the caller to check, as the two commands
// differ in it.
OnlineArgs parse_online_args(const std::vector<std::string>& args, const char* command) {
    OnlineArgs a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ip" || args[i] == "--port") {
            if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
            const std::string& value = args[++i];
            // i has already moved on to the value, so the option's name is now one position back.
            if (args[i - 1] == "--ip") {
                a.ip = value;
                continue;
            }
            try {
                std::size_t used = 0;
                a.port = std::stoi(value, &used);
                // stoi stops at the first character that is no digit, so "102x" gives 102 with
                // used 3 against a size of 4 and is rejected here. Throwing inside the try gives
                // it the same message as "abc" or a number too large for int, which stoi itself
                // throws on.
                if (used != value.size() || a.port < 1 || a.port > 65535) throw std::invalid_argument(value);
            } catch (const std::exception&) {
                throw UsageError("invalid port '" + value + "'");
            }
        } else {
            a.files.push_back(args[i]);
        }
    }
    // An empty address stands both for a missing --ip and for one given with an empty value.
    if (a.ip.empty()) throw UsageError(std::string("scl ") + command + " needs --ip");
    return a;
}

ordered_json entry_json(const scl::RuntimeDatasetEntry& e) {
    // Started as an explicit array so that an entry without children prints []; a default json
    // value would print null.
    ordered_json children = ordered_json::array();
    for (const scl::RuntimeDaChild& c : e.do_children)
        children.push_back({{"name", c.name}, {"fc", c.fc}, {"bType", c.bType}, {"type", c.type}});
    return {{"kind", e.kind},       {"source_ld", e.source_ld}, {"ldInst", e.ldInst},
            {"prefix", e.prefix},   {"lnClass", e.lnClass},     {"lnInst", e.lnInst},
            {"doName", e.doName},   {"daName", e.daName},       {"fc", e.fc},
            {"mms_ref", e.mms_ref}, {"raw", e.raw},             {"do_children", children},
            {"do_cdc", e.do_cdc},   {"do_cdc_hint", e.do_cdc_hint}, {"do_type_id", e.do_type_id},
            {"ln_type_id", e.ln_type_id}, {"bType", e.bType},   {"type", e.type}};
}

ordered_json record_json(const scl::RuntimeExternalIed& ied) {
    ordered_json lds = ordered_json::array();
    for (const scl::RuntimeLogicalDevice& ld : ied.children) {
        ordered_json controls = ordered_json::array();
        for (const scl::RuntimeGooseControl& g : ld.gse_controls) {
            // For the same reason an address without parts prints as {}. Its keys are the type
            // names found in the record.
            ordered_json address = ordered_json::object();
            for (const auto& [type, value] : g.dstAddress) address[type] = value;
            ordered_json entries = ordered_json::array();
            for (const scl::RuntimeDatasetEntry& e : g.children) entries.push_back(entry_json(e));
            // Optional fields are written as empty strings when absent, so a reader of the JSON
            // finds each key but can't tell an absent value from an empty one.
            controls.push_back({{"kind", g.kind},
                                {"name", g.name},
                                {"goID", g.goID.value_or("")},
                                {"datSet", g.datSet},
                                {"dataset_ref", g.dataset_ref},
                                {"confRev", g.confRev.value_or("")},
                                {"MinTime", g.MinTime.value_or("")},
                                {"MaxTime", g.MaxTime.value_or("")},
                                {"dstAddress", address},
                                {"children", entries}});
        }
        // The GOOSE controls of a logical device go under gse_controls, and its own children key
        // is an empty array in each case.
        lds.push_back({{"kind", ld.kind},
                       {"name", ld.name},
                       {"source_ld", ld.source_ld},
                       {"gse_controls", controls},
                       {"children", ordered_json::array()}});
    }
    return {{"kind", ied.kind}, {"name", ied.name}, {"apName", ied.apName.value_or("")}, {"ip", ied.ip},
            {"children", lds}};
}

int scl_read_online(const std::vector<std::string>& args) {
    OnlineArgs a = parse_online_args(args, "read-online");
    // Tested before the connection, so a mistaken command line doesn't reach the device.
    if (!a.files.empty()) throw UsageError("scl read-online takes no files");
    scl::RuntimeExternalIed record = mms::MmsExternalIedReader(a.ip, a.port).read();
    std::cout << record_json(record).dump(2) << "\n";
    return 0;
}

int scl_import_online(const std::vector<std::string>& args) {
    OnlineArgs a = parse_online_args(args, "import-online");
    if (a.files.size() != 2) throw UsageError("scl import-online needs TARGET and OUT");
    // TARGET is loaded ahead of the network read, so an unreadable file fails without contacting
    // the IED.
    auto doc = scl::Iec61850Config::from_file(a.files[0]);
    scl::RuntimeExternalIed record = mms::MmsExternalIedReader(a.ip, a.port).read();
    // Whatever status other than imported comes back ends the command before the write. The
    // message is picked by the record's name: an empty one means the device gave none, otherwise
    // the name is reported as taken.
    if (doc->runtime.import_external_ied_runtime(record) != scl::ExternalImportStatus::imported)
        throw std::runtime_error(record.name.empty() ? "the IED at " + a.ip + " gave no IED name, nothing imported"
                                                     : "IED '" + record.name + "' already exists in " + a.files[0]);
    write_file_atomic(a.files[1], doc->prepare_to_save());
    // Printed after the write, so the name on stdout confirms that OUT exists with this IED in it.
    std::cout << record.name << "\n";
    return 0;
}

const SclSubcommandRegistration read_online_cmd(
    "read-online", {"scl read-online --ip A [--port N]  read an IED over MMS and print its GOOSE publications as JSON",
                    scl_read_online});
const SclSubcommandRegistration import_online_cmd(
    "import-online", {"scl import-online TARGET --ip A [--port N] OUT  read an IED over MMS and import it as an "
                      "external IED",
                      scl_import_online});

}  // namespace

}  // namespace kvx::cli
