#pragma once
// The save of a document: foreign namespaces stripped (the device's file) or
// kept where they stand (an exchange file), the content of every Private as it
// was, unused data types pruned, the local IED's Address layouts normalised,
// top-level sections and type definitions put in their order, then the byte
// form of scl_writer.hpp (a DataSet of the local IED without members is left
// out). It changes the document it is given in place.
#include <pugixml.hpp>

#include <functional>
#include <string>
#include <vector>

#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/save_form.hpp"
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
    explicit SclSaveProcessor(Iec61850Config& document, SaveForm form = SaveForm::device)
        : document_(document), form_(form) {}

    std::string to_bytes();
    /// The same bytes handed to `sink` in pieces, never held whole.
    void write_to(const ByteSink& sink);
    /// Every element keeps only its local name; attributes keep their local
    /// name unless they are XML Schema-instance ones (written "xsi:"); the
    /// namespace declarations go, the root keeps the document namespace as its
    /// default one. The content of a Private stays as it was, given the
    /// declarations it needs. Returns whether any "xsi:" attribute is left.
    /// With `survey`, the logical nodes met on the way are noted in it.
    bool strip_non_scl_namespaces(LogicalNodeSurvey* survey = nullptr);
    /// Removes the type definitions no logical node reaches. A `survey` of the
    /// strip stands for the walk over the document as long as nothing changed
    /// since but the Address rewrite, which stays inside the Communication
    /// sections (those are walked again).
    void cleanup_unused_datatype_templates(const LogicalNodeSurvey* survey = nullptr);

private:
    /// The steps of the save around the writer: `write` is given whether
    /// "xsi" must be declared, where it must wait for the type templates and
    /// what it leaves out.
    void save(const std::function<void(bool uses_xsi, const WriteBarrier* barrier, const WriteOmissions* omit)>& write);
    /// The names of the exchange form (see NamespaceKeeper::qualify).
    bool qualify_names();
    /// The type definitions no logical node reaches; only reads the document.
    std::vector<pugi::xml_node> unused_type_definitions(const LogicalNodeSurvey* survey) const;
    void remove_definitions(const std::vector<pugi::xml_node>& definitions);
    /// The DataSets of the local IED without members and the datSet
    /// attributes of its control blocks that name them: not written.
    WriteOmissions empty_datasets() const;

    Iec61850Config& document_;
    SaveForm form_;
};

}  // namespace kvx::scl
