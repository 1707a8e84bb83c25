#pragma once
// The full save of a document: foreign namespaces stripped, unused data types
// pruned, Address layouts normalised, top-level sections and type definitions
// put in their order, then the byte form of scl_writer.hpp. It changes the
// document it is given in place.
#include <pugixml.hpp>

#include <functional>
#include <string>
#include <vector>

#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/scl_writer.hpp"

namespace kvx::scl {

class Iec61850Config;

/// The types the logical nodes (LN and LN0 elements) of the whole document
/// name, each with the child of the root the node lies in (the root itself
/// for the root), as the namespace strip meets them: the cleanup of unused
/// types then needs no walk of its own over a large substation.
struct LogicalNodeSurvey {
    struct Use {
        pugi::xml_node top;
        const char* ln_type;  // the node's lnType, "" when it has none (the tree's own text)
    };
    std::vector<Use> uses;
};

class SclSaveProcessor {
public:
    explicit SclSaveProcessor(Iec61850Config& document) : document_(document) {}

    std::string to_bytes();
    /// The same bytes handed to `sink` in pieces, never held whole.
    void write_to(const ByteSink& sink);
    /// Every element keeps only its local name; attributes keep their local
    /// name unless they are XML Schema-instance ones (written "xsi:"); the
    /// namespace declarations go, the root keeps the document namespace as its
    /// default one. Returns whether any "xsi:" attribute is left. With
    /// `survey`, the logical nodes met on the way are noted in it.
    bool strip_non_scl_namespaces(LogicalNodeSurvey* survey = nullptr);
    /// Removes the type definitions no logical node reaches. A `survey` of the
    /// strip stands for the walk over the document as long as nothing changed
    /// since but the Address rewrite, which stays inside the Communication
    /// sections (those are walked again).
    void cleanup_unused_datatype_templates(const LogicalNodeSurvey* survey = nullptr);

private:
    /// The steps of the full save around the writer: `write` is given whether
    /// "xsi" must be declared and where it must wait for the type templates.
    void save(const std::function<void(bool uses_xsi, const WriteBarrier* barrier)>& write);
    /// The type definitions no logical node reaches; only reads the document.
    std::vector<pugi::xml_node> unused_type_definitions(const LogicalNodeSurvey* survey) const;
    void remove_definitions(const std::vector<pugi::xml_node>& definitions);

    Iec61850Config& document_;
};

}  // namespace kvx::scl
