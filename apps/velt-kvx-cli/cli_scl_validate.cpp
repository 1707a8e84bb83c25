// "scl validate": SCL files checked against the IEC 61850-6 schema of edition
// 1 or 2, one file or every SCL file of a folder. Each error is printed as
// "file:line: message"; the exit code is 0 only when every file is valid.
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "cli_registry.hpp"
#include "cli_scl.hpp"
#include "kvx/scl/schema_validator.hpp"

namespace kvx::cli {

namespace {

namespace fs = std::filesystem;
using scl::SchemaVerdict;

// The work goes in stages: read the options, list the files, load the schema once, then check each
// file against it. A wrong command line throws UsageError; a missing schema or an empty folder
// throws runtime_error.
int scl_validate(const std::vector<std::string>& args) {
    std::string target;
    scl::SclEdition edition = scl::SclEdition::second;
    fs::path schemas = scl::bundled_schema_root();
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The value has to follow the option. A trailing "--edition" fails this test and ends in
        // the last branch as an unexpected argument; "--schemas" works the same way.
        if (args[i] == "--edition" && i + 1 < args.size()) {
            const std::string& value = args[++i];
            if (value != "1" && value != "2") throw UsageError("--edition takes 1 or 2");
            edition = value == "1" ? scl::SclEdition::first : scl::SclEdition::second;
        } else if (args[i] == "--schemas" && i + 1 < args.size()) {
            schemas = args[++i];
        } else if (target.empty() && !args[i].starts_with("--")) {
            // One target is taken. A second path, or a name that starts with "--", is refused
            // below; such a file can still be given as "./--name".
            target = args[i];
        } else {
            throw UsageError("unexpected argument '" + args[i] + "'");
        }
    }
    if (target.empty()) throw UsageError("scl validate needs a FILE or a DIR");
    // The error_code form does not throw. A path that does not exist is simply no folder, so it
    // goes on as a single file.
    std::error_code ec;
    const bool folder = fs::is_directory(target, ec);
    const std::vector<fs::path> files = folder ? scl::find_scl_files(target) : std::vector<fs::path>{target};
    // Only a folder can end here, because a single target gives a list of one.
    if (files.empty()) throw std::runtime_error("no SCL file (.icd .iid .cid .ssd .scd .sed) in " + target);

    const fs::path xsd = scl::schema_entry_file(schemas, edition);
    // Declared outside the try block so that it outlives it: the loop uses the one loaded schema
    // for all files.
    std::unique_ptr<scl::SclSchema> schema;
    try {
        schema = std::make_unique<scl::SclSchema>(xsd);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) +
                                 " (the IEC 61850-6 schema set belongs in XSDEd1 and XSDEd2 below the folder "
                                 "that --schemas names)");
    }
    bool all_valid = true;
    for (const fs::path& file : files) {
        const scl::SchemaValidation result = schema->validate_file(file);
        switch (result.verdict) {
            case SchemaVerdict::valid:
                std::cout << file.string() << ": valid\n";
                break;
            case SchemaVerdict::invalid:
                for (const scl::SchemaError& e : result.errors)
                    std::cout << file.string() << ":" << e.line << ": " << e.message << "\n";
                break;
            case SchemaVerdict::failed:
                std::cout << file.string() << ": " << result.failure << "\n";
                break;
        }
        // A bad file does not stop the loop. Once false, the flag stays false, so one invalid or
        // failed file among many makes the exit code 1.
        all_valid = all_valid && result.verdict == SchemaVerdict::valid;
    }
    return all_valid ? 0 : 1;
}

const SclSubcommandRegistration validate_cmd(
    "validate", {"scl validate FILE|DIR [--edition 1|2] [--schemas DIR]  check against the IEC 61850-6 schema "
                 "(edition 2 unless told); errors as file:line: message, exit 0 when all are valid",
                 scl_validate});

}  // namespace

}  // namespace kvx::cli
