// "scl" subcommands for external IEDs, IID settings and subscriptions:
// goose-publishers, import-ied, import-iid, extrefs.
#include <iostream>
#include <stdexcept>

#include "cli_registry.hpp"
#include "cli_scl.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/iid_import_service.hpp"

namespace kvx::cli {

namespace {

using scl::Iec61850Config;

// Reads the list straight from the file without opening it as a configuration. Output is one
// tab-separated line per IED; when none publishes GOOSE nothing is printed and the exit code is
// still 0.
int scl_goose_publishers(const std::vector<std::string>& args) {
    if (args.size() != 1) throw UsageError("scl goose-publishers needs exactly one FILE");
    for (const scl::PublishingIed& p : scl::ExternalFileImporter::list_publishing_ieds_in_file(args[0]))
        std::cout << p.name << "\t" << p.manufacturer << "\t" << p.type << "\t" << p.goose_controls << "\n";
    return 0;
}

int scl_import_ied(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string ied_name;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--ied") {
            files.push_back(args[i]);
            continue;
        }
        // An empty name is refused because an empty ied_name is how the code below expresses that
        // no --ied was given.
        if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError("--ied needs an IED name");
        ied_name = args[++i];
    }
    if (files.size() != 3) throw UsageError("scl import-ied needs TARGET, SOURCE and OUT");
    auto doc = Iec61850Config::from_file(files[0]);
    const scl::ExternalImportResult result = doc->import_external_ied_from_file(files[1], ied_name);
    // The command line was well formed at this point, so this is a runtime_error and not a
    // UsageError. It is thrown before the write, so a failed import leaves OUT as it was.
    if (!result.imported()) throw std::runtime_error(result.message(files[1]));
    write_file_atomic(files[2], doc->prepare_to_save());
    // Tells the caller which IED was imported, which matters when --ied was left out. It follows
    // the write, so a name on stdout means that OUT was written.
    std::cout << result.ied_name << "\n";
    return 0;
}

int scl_import_iid(const std::vector<std::string>& args) {
    if (args.size() != 3) throw UsageError("scl import-iid needs TARGET, IID and OUT");
    auto doc = Iec61850Config::from_file(args[0]);
    // The service is a temporary, but it works on *doc, so the imported settings remain in the
    // document that is saved below.
    const scl::SclImportReport report = scl::IidImportService(*doc).import_iid_settings(args[1]);
    std::cout << report.summary() << "\n";
    // The messages are printed before the outcome is tested, so they explain a failed import and
    // also show what was noted during a successful one.
    for (const scl::ImportMessage& m : report.messages)
        std::cout << m.section << "\t" << scl::import_severity_name(m.severity) << "\t" << m.text << "\n";
    // A failed import may have changed the document partly; returning here keeps that state out of
    // OUT.
    if (!report.ok) {
        std::cerr << "velt-kvx-cli: IID import failed, " << args[2] << " not written\n";
        return 1;
    }
    write_file_atomic(args[2], doc->prepare_to_save());
    return 0;
}

int scl_extrefs(const std::vector<std::string>& args) {
    if (args.size() != 1) throw UsageError("scl extrefs needs exactly one FILE");
    auto doc = Iec61850Config::from_file(args[0]);
    // One line per ExtRef, internal address first. A file without any prints nothing and succeeds.
    for (const scl::ExtRefRecord& r : doc->extref.get_existing_ext_refs())
        std::cout << r.internalAddress << "\t" << r.externalAddress << "\n";
    return 0;
}

// These objects are used only for their constructors, which add the entries to the shared table
// during static initialization, before run_scl looks a name up.
const SclSubcommandRegistration goose_publishers_cmd(
    "goose-publishers", {"scl goose-publishers FILE  IEDs of FILE that publish GOOSE: name, manufacturer, type, "
                         "number of GOOSE controls",
                         scl_goose_publishers});
const SclSubcommandRegistration import_ied_cmd(
    "import-ied", {"scl import-ied TARGET SOURCE OUT [--ied NAME]  import an IED of SOURCE (its first by default) as an "
                   "external IED",
                   scl_import_ied});
const SclSubcommandRegistration import_iid_cmd(
    "import-iid", {"scl import-iid TARGET IID OUT  import the IID's datasets, control blocks and inputs", scl_import_iid});
const SclSubcommandRegistration extrefs_cmd(
    "extrefs", {"scl extrefs FILE  ExtRefs of the local IED: internal address, external address", scl_extrefs});

}  // namespace

}  // namespace kvx::cli
