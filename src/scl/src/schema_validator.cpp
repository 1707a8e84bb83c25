/*
 * Checks SCL files against an XSD with libxml2 and turns each outcome into report text. SclSchema
 * keeps one parsed schema for its lifetime; a file's bytes are parsed, refused if they point
 * outside themselves, and then validated, and a stage that fails ends the path with a failure
 * text. CheckRun pairs a loaded schema with the files of one check, and the report functions pass
 * its blocks to a text sink as they are made.
 */
#include "kvx/scl/schema_validator.hpp"

#include <libxml/hash.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "kvx/core/paths.hpp"
#include "libxml_document.hpp"

namespace kvx::scl {

namespace fs = std::filesystem;

namespace {

/// Errors kept per file: a document broken throughout would otherwise list
/// millions of lines.
constexpr std::size_t MAX_LISTED_ERRORS = 10000;

// The two members together give the full count: 10003 reported errors leave 10000 entries in
// errors and 3 in omitted.
struct ErrorList {
    std::vector<SchemaError> errors;
    std::size_t omitted = 0;
};

// libxml2 hands back the pointer registered with the handler as sink, so this must be registered
// with an ErrorList and nothing else.
void collect_error(void* sink, xmlErrorPtr e) {
    auto& list = *static_cast<ErrorList*>(sink);
    if (!e) return;
    if (list.errors.size() < MAX_LISTED_ERRORS) list.errors.push_back({e->line, detail::libxml_message(e->message)});
    else ++list.omitted;
}

// Later messages are dropped because the first is usually the cause of the rest. An empty message
// leaves the slot open for the next one.
void keep_first_message(void* sink, xmlErrorPtr e) {
    auto& first = *static_cast<std::string*>(sink);
    if (e && first.empty()) first = detail::libxml_message(e->message);
}

/// The first declaration of the internal subset that points outside the
/// document: an external entity (general or parameter).
void find_external_entity(void* payload, void* data, const xmlChar* name) {
    auto& found = *static_cast<std::string*>(data);
    const auto* entity = static_cast<const xmlEntity*>(payload);
    // A hash scan cannot be stopped from its callback, so once something is found the remaining
    // calls return here at once.
    if (!found.empty() || !entity) return;
    switch (entity->etype) {
        case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
        case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY:
        case XML_EXTERNAL_PARAMETER_ENTITY:
            found = std::string("the entity '") + reinterpret_cast<const char*>(name) + "' refers to '" +
                    (entity->SystemID ? reinterpret_cast<const char*>(entity->SystemID) : "") + "'";
            break;
        // Entities whose value is written inside the document end here and do not cause a refusal.
        default:
            break;
    }
}

/// Why a parsed document is refused before validation: a document type or an
/// entity declared to come from outside the file (never fetched here).
std::string outside_reference(const xmlDoc* doc) {
    // A document without a DOCTYPE has no internal subset, and the empty string means nothing
    // outside is referred to.
    const xmlDtd* dtd = doc->intSubset;
    if (!dtd) return {};
    if (dtd->SystemID || dtd->ExternalID) {
        const char* id = reinterpret_cast<const char*>(dtd->SystemID ? dtd->SystemID : dtd->ExternalID);
        return std::string("the document type refers to '") + id + "'";
    }
    std::string found;
    // libxml2 keeps general and parameter entities in separate tables, and either may be null. A
    // find in the first table survives the scan of the second.
    for (void* table : {dtd->entities, dtd->pentities})
        if (table) xmlHashScan(static_cast<xmlHashTablePtr>(table), find_external_entity, &found);
    return found;
}

std::string lower(std::string text) {
    // The cast to unsigned char matters for bytes of 0x80 and above: where char is signed they are
    // negative, and tolower is undefined for them.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void init_xml_tools() { detail::ensure_libxml(); }

std::string_view edition_name(SclEdition edition) {
    return edition == SclEdition::first ? "Edition 1" : "Edition 2";
}

fs::path bundled_schema_root() { return resource_path("protocols/iec61850/schemas"); }

fs::path schema_entry_file(const fs::path& root, SclEdition edition) {
    // The enumerator's number becomes part of the folder name, so a value of 2 gives
    // XSDEd2/SCL.xsd under the root. Renumbering the enum would change where schemas are looked
    // for.
    return root / ("XSDEd" + std::to_string(static_cast<int>(edition))) / "SCL.xsd";
}

bool schema_root_complete(const fs::path& root) {
    // With the error_code overload a path that cannot be examined counts as not present instead of
    // throwing.
    std::error_code ec;
    return fs::is_regular_file(schema_entry_file(root, SclEdition::first), ec) &&
           fs::is_regular_file(schema_entry_file(root, SclEdition::second), ec);
}

bool is_scl_file_name(const fs::path& path) {
    // Only the last extension counts, whatever its case: Station.SCD is accepted, station.scd.bak
    // is not.
    const std::string ext = lower(path.extension().string());
    return ext == ".icd" || ext == ".iid" || ext == ".cid" || ext == ".ssd" || ext == ".scd" || ext == ".sed";
}

std::vector<fs::path> find_scl_files(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    // Subfolders are not entered. An error in opening or advancing the iterator ends the loop with
    // the files gathered so far, while an error on a single entry goes to fe and skips just that
    // entry.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (std::error_code fe; it->is_regular_file(fe) && is_scl_file_name(it->path())) files.push_back(it->path());
    // Directory iteration has no defined order; sorting makes reports of the same folder come out
    // alike.
    std::sort(files.begin(), files.end());
    return files;
}

struct SclSchema::Set {
    xmlSchemaPtr schema = nullptr;
    ~Set() {
        if (schema) xmlSchemaFree(schema);
    }
};

SclSchema::SclSchema(const fs::path& entry_file) : entry_file_(entry_file), set_(std::make_unique<Set>()) {
    detail::ensure_libxml();
    std::error_code ec;
    if (!fs::is_regular_file(entry_file, ec)) throw std::runtime_error("schema file not found: " + entry_file.string());
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(entry_file.string().c_str());
    if (!pctx) throw std::runtime_error("cannot read the schema " + entry_file.string());
    std::string first;
    // The handler writes through this pointer during the parse, so the string has to outlive the
    // parser context.
    xmlSchemaSetParserStructuredErrors(pctx, keep_first_message, &first);
    set_->schema = xmlSchemaParse(pctx);
    // Freed before the result is tested, so that the throw below does not leak the context.
    xmlSchemaFreeParserCtxt(pctx);
    if (!set_->schema)
        throw std::runtime_error("cannot load the schema " + entry_file.string() + (first.empty() ? "" : ": " + first));
}

// Defined here, where Set is a complete type, because unique_ptr needs that to delete it.
SclSchema::~SclSchema() = default;

// The early returns fill in only failure and leave verdict at its default. Running out of memory
// for the validation context is thrown, not reported in the result.
SchemaValidation SclSchema::validate_bytes(std::string_view bytes, const std::string& name) const {
    SchemaValidation result;
    detail::ParsedXml parsed = detail::parse_xml(bytes, name);
    if (!parsed.doc) {
        result.failure = "line " + std::to_string(parsed.error->line) + ": " + parsed.error->message;
        return result;
    }
    if (std::string outside = outside_reference(parsed.doc.get()); !outside.empty()) {
        result.failure = outside + ", which is not read: SCL files declare no document type";
        return result;
    }
    // A new context for each call keeps one document's errors apart from another's, while the
    // parsed schema is reused.
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(set_->schema);
    if (!vctx) throw std::runtime_error("out of memory");
    ErrorList list;
    xmlSchemaSetValidStructuredErrors(vctx, collect_error, &list);
    const int rc = xmlSchemaValidateDoc(vctx, parsed.doc.get());
    xmlSchemaFreeValidCtxt(vctx);
    // libxml2 returns 0 for a valid document, a positive code for an invalid one and a negative
    // value when validation itself broke down.
    if (rc < 0) {
        result.failure = "libxml2 could not validate the document (internal error " + std::to_string(rc) + ")";
        return result;
    }
    result.verdict = rc == 0 ? SchemaVerdict::valid : SchemaVerdict::invalid;
    result.errors = std::move(list.errors);
    if (list.omitted > 0)
        result.errors.push_back({0, "... " + std::to_string(list.omitted) + " more errors not listed"});
    // Ensures that an invalid verdict comes with at least one entry, even if the handler received
    // none.
    if (rc > 0 && result.errors.empty()) result.errors.push_back({0, "the document does not follow the schema"});
    return result;
}

// A file that cannot be read becomes a failed result with the reason, so a folder check can go on
// to the next file.
SchemaValidation SclSchema::validate_file(const fs::path& file) const {
    std::string bytes;
    try {
        bytes = detail::read_bounded_file(file);
    } catch (const std::exception& e) {
        SchemaValidation failed;
        failed.failure = e.what();
        return failed;
    }
    return validate_bytes(bytes, file.string());
}

std::string validation_block(const fs::path& file, const fs::path& xsd, const SchemaValidation& result) {
    std::string text = "XML : " + file.string() + "\nXSD : " + xsd.string() + "\n\n";
    switch (result.verdict) {
        case SchemaVerdict::valid:
            text += "VALID SCL FILE\n";
            break;
        case SchemaVerdict::invalid:
            text += "VALIDATION ERRORS:\n";
            // Each entry starts with its own line break, so this block ends without one; callers
            // add the break after it.
            for (const SchemaError& e : result.errors) text += "\nLine " + std::to_string(e.line) + ": " + e.message;
            break;
        case SchemaVerdict::failed:
            text += "ПОМИЛКА ВАЛІДАЦІЇ: " + result.failure;
            break;
    }
    return text;
}

namespace {

/// Validates one file with a schema loaded for the check; a schema that does
/// not load fails every file of the check with its reason.
class CheckRun {
public:
    // A load failure is kept as text instead of leaving the constructor. From then on a null
    // schema_ means that schema_error_ holds the reason.
    CheckRun(const fs::path& schema_root, SclEdition edition) : xsd_(schema_entry_file(schema_root, edition)) {
        try {
            schema_ = std::make_unique<SclSchema>(xsd_);
        } catch (const std::exception& e) {
            schema_error_ = e.what();
        }
    }
    std::string block(const fs::path& file) const {
        SchemaValidation result;
        if (schema_) result = schema_->validate_file(file);
        else result.failure = schema_error_;
        return validation_block(file, xsd_, result);
    }

private:
    fs::path xsd_;
    std::unique_ptr<SclSchema> schema_;
    std::string schema_error_;
};

}  // namespace

void report_file_check(const fs::path& schema_root, SclEdition edition, const fs::path& file, const TextSink& sink) {
    sink("\n--- Перевірка файлу: " + file.string() + " ---\nВерсія: " + std::string(edition_name(edition)) + "\n");
    sink(CheckRun(schema_root, edition).block(file) + "\n");
}

void report_folder_check(const fs::path& schema_root, SclEdition edition, const fs::path& dir, const TextSink& sink,
                         const std::atomic<bool>* cancel) {
    const std::string stars(25, '*');
    sink("\n\n\n" + stars + " Перевірка папки: " + dir.string() + " " + stars + "\nВерсія: " +
         std::string(edition_name(edition)) + "\n");
    const std::vector<fs::path> files = find_scl_files(dir);
    if (files.empty()) {
        sink("У вибраній папці не знайдено жодного SCL-файлу.\n");
        return;
    }
    sink("Знайдено файлів: " + std::to_string(files.size()) + "\n\n");
    // Loaded once for the whole folder, and only after the empty case has returned, so a folder
    // without SCL files costs no schema parse.
    const CheckRun run(schema_root, edition);
    for (const fs::path& file : files) {
        // Cancelling takes effect between files: a validation under way is finished and reported
        // first, and the closing line is then left out. A null pointer means the check cannot be
        // cancelled.
        if (cancel && cancel->load()) return;
        sink("--- " + file.filename().string() + " ---\n" + run.block(file) + "\n\n");
    }
    sink("Перевірка завершена.\n");
}

}  // namespace kvx::scl
