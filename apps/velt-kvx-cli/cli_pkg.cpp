// "pkg" group: build, list and verify template packages.
#include <iostream>

#include "cli_registry.hpp"
#include "kvx/core/json_text.hpp"
#include "kvx/packages/package_builders.hpp"
#include "kvx/packages/template_package_reader.hpp"

namespace kvx::cli {
namespace {

using Json = nlohmann::ordered_json;

// A missing key and a value that is not a string both give an empty string, so a malformed
// manifest entry does not throw here.
std::string text_or_empty(const Json& item, const char* key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Reduces a manifest entry to the fields worth listing. The version fields are added only for an
// entry that has "deviceVersion"; others keep the three basic ones.
Json listed(const Json& item) {
    Json out = {{"id", text_or_empty(item, "id")}, {"model", text_or_empty(item, "model")},
                {"fwDevice", text_or_empty(item, "fwDevice")}};
    if (item.contains("deviceVersion")) {
        out["deviceVersion"] = item["deviceVersion"];
        // A missing limit is written as null, so both limit keys are present whenever
        // deviceVersion is.
        out["commUnitMinVersion"] = item.value("commUnitMinVersion", Json(nullptr));
        out["commUnitMaxVersion"] = item.value("commUnitMaxVersion", Json(nullptr));
    }
    return out;
}

int list(const std::string& pkg) {
    Json out = Json::array();
    // Only what the reader accepts as valid is listed; use verify to see the damaged ones.
    for (const auto& item : TemplatePackageReader(pkg).get_valid_templates()) out.push_back(listed(item));
    std::cout << json_text(out, 2) << "\n";
    return 0;
}

// Every file of every template against its sum; one line per template.
int verify(const std::string& pkg) {
    TemplatePackageReader reader(pkg);
    // Must come before manifest() is dereferenced below. An error here is outside the loop's
    // handler, so an unreadable manifest ends the command instead of counting as one altered
    // template.
    reader.load_manifest();
    const auto templates = reader.manifest()->value("templates", Json::array());
    int altered = 0;
    for (const auto& item : templates) {
        // Read outside the try block so the id is known for both result lines; an entry that is
        // not an object has an empty one.
        const std::string id = item.is_object() ? text_or_empty(item, "id") : std::string();
        // The handler sits inside the loop, so one damaged template does not stop the check of the
        // rest. Only TemplatePackageError counts as altered; other exceptions end the command.
        try {
            // The XML and the further files are both read for their checks alone and the contents
            // dropped; "OK" is printed only when neither call throws.
            reader.read_template_xml(item);
            reader.read_template_files(item);
            std::cout << "OK       " << id << "\n";
        } catch (const TemplatePackageError& e) {
            ++altered;
            std::cout << "ALTERED  " << id << ": " << e.what() << "\n";
        }
    }
    // One altered template is enough for status 1: with 2 of 5 damaged, five lines are printed,
    // then the summary on standard error.
    if (altered) {
        std::cerr << "velt-kvx-cli: " << altered << " of " << templates.size() << " templates are damaged or altered\n";
        return 1;
    }
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (print_usage_if_asked("pkg", args)) return 0;
    if (args.empty()) throw UsageError("missing command");
    const std::string& command = args[0];
    // args counts the command itself, so 3 means a folder and an output file. A known command with
    // the wrong number of words falls through to the last throw.
    if ((command == "build-104" || command == "build-61850") && args.size() == 3) {
        if (command == "build-104") build_templates_package(args[1], args[2]);
        else build_61850_templates_package(args[1], args[2]);
        std::cout << (command == "build-104" ? "Пакет створено: " : "IEC61850 package created: ") << args[2] << "\n";
        return 0;
    }
    if (command == "list" && args.size() == 2) return list(args[1]);
    if (command == "verify" && args.size() == 2) return verify(args[1]);
    throw UsageError("wrong command or arguments");
}

// Built during static initialisation; it is the only place here that refers to run.
const CliGroupRegistration registration{{
    "pkg",
    "  pkg build-104 DIR OUT.pkg       build the IEC 104 template package from a folder of .104 files\n"
    "  pkg build-61850 DIR OUT.pkg     build the IEC 61850 package from a folder of device version folders\n"
    "  pkg list PKG                    the valid templates as JSON\n"
    "  pkg verify PKG                  check every template file; non-zero when any is altered\n",
    run,
}};

}  // namespace
}  // namespace kvx::cli
