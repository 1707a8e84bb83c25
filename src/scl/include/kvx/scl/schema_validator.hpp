#pragma once
// Validation of SCL files (ICD, IID, CID, SSD, SCD, SED) against the XML schema
// of IEC 61850-6, edition 1 or 2, with libxml2. The schema set is the IEC's
// (entry file "SCL.xsd" beside the files it includes); the program looks for it
// in its resource folder under protocols/iec61850/schemas/XSDEd1 and XSDEd2.
// Outside files are parsed without network access, DTD loading or entity
// substitution, and read only up to MAX_XML_TOOL_FILE_BYTES.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::scl {

/// Largest file the validator and the XML inspector read (whole substation
/// files reach some tens of MB; libxml2's tree takes several times the bytes).
inline constexpr std::uintmax_t MAX_XML_TOOL_FILE_BYTES = std::uintmax_t{512} << 20;

/// Prepares libxml2. Every check does so itself; a program that runs checks on
/// worker threads calls it first on its main thread, where libxml2 wants it.
void init_xml_tools();

enum class SclEdition { first = 1, second = 2 };

/// "Edition 1" or "Edition 2".
std::string_view edition_name(SclEdition edition);

/// The schema folder shipped with the program: protocols/iec61850/schemas in
/// the resource folder.
std::filesystem::path bundled_schema_root();
/// The entry file of one edition below a schema folder: ROOT/XSDEd{n}/SCL.xsd.
std::filesystem::path schema_entry_file(const std::filesystem::path& root, SclEdition edition);
/// True when `root` holds the entry files of both editions.
bool schema_root_complete(const std::filesystem::path& root);

/// True for the SCL extensions .icd .iid .cid .ssd .scd .sed, in any case.
bool is_scl_file_name(const std::filesystem::path& path);
/// The SCL files directly in `dir` (not in its subfolders), sorted by path.
std::vector<std::filesystem::path> find_scl_files(const std::filesystem::path& dir);

struct SchemaError {
    long line = 0;
    std::string message;  ///< libxml2's text
    bool operator==(const SchemaError&) const = default;
};

enum class SchemaVerdict { valid, invalid, failed };

struct SchemaValidation {
    SchemaVerdict verdict = SchemaVerdict::failed;
    std::vector<SchemaError> errors;  ///< in the order reported (invalid)
    std::string failure;              ///< why nothing was validated (failed)
};

/// One parsed schema set; validating is read-only, so one instance may serve
/// many files in turn.
class SclSchema {
public:
    /// Loads the entry file with the files it includes; throws
    /// std::runtime_error naming the file and libxml2's first message.
    explicit SclSchema(const std::filesystem::path& entry_file);
    ~SclSchema();
    SclSchema(const SclSchema&) = delete;
    SclSchema& operator=(const SclSchema&) = delete;

    const std::filesystem::path& entry_file() const { return entry_file_; }

    /// Parses and validates a document; `name` stands for it in messages. A
    /// document that is not well-formed, or that declares a document type or
    /// an entity outside itself, fails with the reason; such declarations are
    /// never followed.
    SchemaValidation validate_bytes(std::string_view bytes, const std::string& name = "document") const;
    /// The same for a file, read up to the size limit (unreadable: failed).
    SchemaValidation validate_file(const std::filesystem::path& file) const;

private:
    struct Set;
    std::filesystem::path entry_file_;
    std::unique_ptr<Set> set_;
};

/// The result block of one file: "XML : " path, "XSD : " schema path, then
/// the verdict ("VALID SCL FILE", the error lines, or the failure).
std::string validation_block(const std::filesystem::path& file, const std::filesystem::path& xsd,
                             const SchemaValidation& result);

/// Receives the text of a check piece by piece, in order.
using TextSink = std::function<void(const std::string& text)>;

/// The validator window's text of a check of one file: a header naming the
/// file and the edition, then its result block.
void report_file_check(const std::filesystem::path& schema_root, SclEdition edition,
                       const std::filesystem::path& file, const TextSink& sink);
/// The text of a check of every SCL file of a folder: a header, the count,
/// one block per file (each handed to `sink` as soon as it is known) and a
/// closing line. Stops between files once `cancel` is set.
void report_folder_check(const std::filesystem::path& schema_root, SclEdition edition,
                         const std::filesystem::path& dir, const TextSink& sink,
                         const std::atomic<bool>* cancel = nullptr);

}  // namespace kvx::scl
