#pragma once
// The SCL document (CID, ICD or IID) that the IEC 61850 side edits. The parsed
// XML tree is the model; the managers that edit one area of it are members,
// each holding a back-reference to the document.
#include <pugixml.hpp>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/core/edit_history.hpp"
#include "kvx/core/xml_edits.hpp"
#include "kvx/scl/access_point_manager.hpp"
#include "kvx/scl/nameplate_service.hpp"
#include "kvx/scl/scl_cleanup.hpp"
#include "kvx/scl/dataset_manager.hpp"
#include "kvx/scl/external_references_manager.hpp"
#include "kvx/scl/goose_manager.hpp"
#include "kvx/scl/report_manager.hpp"
#include "kvx/scl/runtime_importer.hpp"
#include "kvx/scl/scl_ordering.hpp"
#include "kvx/scl/scl_xml.hpp"
#include "kvx/scl/signal_tree_builder.hpp"
#include "kvx/scl/tree_navigator.hpp"
#include "kvx/scl/reference_builder.hpp"
#include "kvx/scl/type_resolver.hpp"
#include "kvx/scl/validation_result.hpp"
#include "kvx/scl/value_helper.hpp"

namespace kvx::scl {

/// A document that could not be parsed; the text is the parser's.
struct SclParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Deepest element nesting a loaded document may have (the root is level 1).
/// Real SCL files stay below 20; the limit keeps every walk and every freeing
/// of a subtree within a fixed depth.
inline constexpr std::size_t MAX_SCL_DEPTH = 256;

/// `get_summary`: root name ("{namespace}SCL" or "SCL") and element counts.
struct SclSummary {
    std::string root_tag;
    std::size_t ied_count = 0;
    std::size_t substation_count = 0;
    std::size_t communication_count = 0;
};

/// The output form of a save (see SclDocumentProcessor).
enum class IidMode { standard, clean };

class Iec61850Config {
public:
    static std::unique_ptr<Iec61850Config> from_file(const std::filesystem::path& file_path);
    static std::unique_ptr<Iec61850Config> from_bytes(std::string xml_bytes);

    /// Parses the bytes; throws SclParseError when they are not a document.
    /// The bytes are parsed in place and become the tree's storage (large
    /// substation files would otherwise be held twice).
    explicit Iec61850Config(std::string xml_bytes, std::string file_path = {});
    /// A document over a tree built elsewhere (the stripped save forms): the
    /// bytes and path are those of `source`, the tree is `tree`.
    Iec61850Config(const Iec61850Config& source, std::unique_ptr<pugi::xml_document> tree);
    ~Iec61850Config();
    Iec61850Config(const Iec61850Config&) = delete;
    Iec61850Config& operator=(const Iec61850Config&) = delete;

    std::string file_path;   // empty when loaded from bytes
    /// Size of the bytes the document was parsed from (0 for built trees).
    std::size_t source_size() const { return source_size_; }

    pugi::xml_node root() const { return doc_->document_element(); }
    pugi::xml_document& xml() { return *doc_; }

    // --- save and export (bytes in save form) ---
    std::string prepare_to_save();
    /// Writes the bytes of `prepare_to_save` to `path` atomically as they are
    /// made, without holding them whole. When the write fails the file and
    /// the document stay as they were.
    void save_to_file(const std::filesystem::path& path);
    std::string prepare_to_save_without_extref() const;
    std::string prepare_iid(IidMode mode = IidMode::standard) const;

    // --- namespace convention ---
    const std::string& _ns() const { return names_.document_ns(); }
    /// The name for a new element of the document namespace.
    std::string _q(std::string_view tag) const;
    const NamespaceContext& namespaces() const { return names_; }
    /// Call after the names or declarations of the tree were rewritten;
    /// `nested_declarations` as for NamespaceContext::scan.
    void rescan_namespaces(std::optional<bool> nested_declarations = std::nullopt);

    /// True when `node` is an element named `tag` in the document namespace.
    bool is(pugi::xml_node node, std::string_view tag) const;
    pugi::xml_node child(pugi::xml_node parent, std::string_view tag) const;
    std::vector<pugi::xml_node> children(pugi::xml_node parent, std::string_view tag) const;
    /// Descendant search in document order; `from` itself is included.
    pugi::xml_node find_first(pugi::xml_node from, std::string_view tag) const;
    std::vector<pugi::xml_node> find_all(pugi::xml_node from, std::string_view tag) const;
    template <class Fn>
    void for_each(pugi::xml_node from, std::string_view tag, Fn&& fn) const;
    /// A new element of the document namespace (recorded in the history).
    pugi::xml_node append_child(pugi::xml_node parent, std::string_view tag) const;
    pugi::xml_node insert_child_before(pugi::xml_node parent, std::string_view tag, pugi::xml_node before) const;

    // --- queries ---
    SclSummary get_summary() const;
    pugi::xml_node get_local_ied() const;
    std::string get_ied_name() const;
    /// LN0 first (when present), then the LN children in document order.
    std::vector<pugi::xml_node> iter_ln_nodes(pugi::xml_node ldevice) const;
    pugi::xml_node find_ln_in_ldevice(pugi::xml_node ldevice, std::string_view prefix,
                                      std::string_view ln_class, std::string_view ln_inst) const;
    /// The first DataTypeTemplates (null when none). Schema-valid files hold
    /// it as a child of the root, looked at first; otherwise the whole tree
    /// is searched.
    pugi::xml_node datatype_templates() const { return top_level_or_descendant("DataTypeTemplates"); }
    pugi::xml_node _ensure_datatype_templates();
    std::set<std::string> _local_template_ids();

    // --- external IED import ---
    /// Imports the IED named `ied_name` of an SCL file (its first IED when the
    /// name is empty) as an external IED: its GOOSE publications, types and
    /// addressing. The result names the IED, or says why nothing was imported
    /// (no such IED, nothing importable, no name, the name taken).
    /// A file that cannot be read or parsed throws before the document changes.
    ExternalImportResult import_external_ied_from_file(const std::filesystem::path& file_path,
                                                       std::string_view ied_name = {});

    // --- edits ---
    void rename_local_ied(const std::string& new_name);
    std::vector<std::string> validate_before_export() const;

private:
    pugi::xml_node top_level_or_descendant(std::string_view tag) const;

    std::string source_;  // parsed in place: the tree's names and values live here
    std::size_t source_size_ = 0;
    bool nested_namespace_declarations_ = true;  // as the parse found them
    std::unique_ptr<pugi::xml_document> doc_;
    NamespaceContext names_;

public:
    /// Every change of the document goes through `edits` and is recorded in
    /// `history`, one step per user command (declared after the tree: the
    /// history lets go of removed nodes before the tree goes).
    EditHistory history;
    XmlEdits edits{*doc_, history};

    // Managers, in the order they are built.
    AccessPointManager access_points{*this};
    DatasetManager dataset{*this};
    ReportManager report{*this};
    GooseManager goose{*this};
    ExternalReferencesManager extref{*this};
    RuntimeImporter runtime{*this};
    NameplateService nameplate{*this};
    SignalTreeBuilder signal_tree{*this};
    TypeResolver types{*this};
    SclTreeNavigator navigator{*this};
    SclCleanup cleanup{*this};
    SclValueHelper values{*this};
    SclReferenceBuilder references;
    SclOrdering ordering;
};

/// The IED-name rule: trimmed, 1..64 upper-case Latin letters and digits
/// starting with a letter; "TEMPLATE" only where templates are allowed.
ValidationResult validate_ied_name(std::string_view value, bool allow_template);

/// Leading and trailing blanks removed (the trim of every field check).
std::string trim_copy(std::string_view value);

template <class Fn>
void Iec61850Config::for_each(pugi::xml_node from, std::string_view tag, Fn&& fn) const {
    walk_tree(from, [&](pugi::xml_node n) {
        if (is(n, tag)) fn(n);
        return Walk::into;
    });
}

}  // namespace kvx::scl
