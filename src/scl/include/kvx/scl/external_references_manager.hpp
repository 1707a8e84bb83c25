#pragma once
// GOOSE subscriptions of the local IED. Other IEDs (imported from files or
// read online) live in the same document as further IED elements; a
// subscription is an ExtRef in the Inputs of the LN0 of a local logical
// device, whose intAddr names the local input and whose other attributes name
// the subscribed attribute of the publishing IED.
//
// The manager keeps no state: every call reads the live document and no call
// fails on bad input (it yields an empty result instead).
#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "kvx/scl/signal_item.hpp"
#include "kvx/scl/type_resolver.hpp"

namespace kvx::scl {

class Iec61850Config;

struct ExternalIedEntry {
    std::string name;
    pugi::xml_node element;
};

/// What a node of an external IED's GOOSE tree stands for.
enum class ExternalNodeKind {
    ied,
    ldevice,
    gse_control,
    external_fcda,  ///< a DO-level dataset member
    da,             ///< a DA-level member, or an attribute below a DO-level member
    bda,            ///< the same, below a structure
};

/// "ied", "ldevice", "gse_control", "external_fcda", "da", "bda".
std::string_view kind_name(ExternalNodeKind kind);

/// Which side of an existing subscription a signal already takes part in.
enum class SignalUse {
    free,
    internal,  ///< the local input feeds a subscription
    external,  ///< the published attribute is subscribed already
};

/// A node of the browsable tree of one external IED. A member that does not
/// resolve against the templates keeps an empty `bType`.
struct ExternalNode {
    ExternalNodeKind kind = ExternalNodeKind::ied;
    std::string name;
    pugi::xml_node element;
    std::vector<ExternalNode> children;
    std::string datSet;  // gse_control
    // Member identity and addressing.
    std::string iedName;
    std::string ldInst;
    std::string prefix;
    std::string lnClass;
    std::string lnInst;
    std::string doName;
    std::string daName;
    std::string fc;
    std::string path;  // external tree path
    std::string bType;
    std::string type;
    /// Attributes of the FCDA other than the seven identity ones.
    std::vector<std::pair<std::string, std::string>> other_attributes;
};

struct ExtRefRecord {
    std::string iedName;
    std::string ldInst;
    std::string prefix;
    std::string lnClass;
    std::string lnInst;
    std::string doName;
    std::string daName;
    std::string intAddr;
    pugi::xml_node element;
    std::string localIedName;
    std::string externalAddress;
    std::string internalAddress;
};

class ExternalReferencesManager {
public:
    explicit ExternalReferencesManager(Iec61850Config& config) : config_(config) {}

    std::vector<ExternalIedEntry> get_external_ieds() const;
    /// The IED's tree; the attribute nodes below DO-level members stop growing
    /// after `max_attribute_nodes` in all (a hostile publisher's templates).
    std::vector<ExternalNode> get_external_goose_tree(const std::string& ied_name,
                                                      std::size_t max_attribute_nodes = TypeExpansion::DEFAULT_MAX_ITEMS) const;
    pugi::xml_node find_dataset_in_ln(pugi::xml_node ln_element, const std::string& dataset_name) const;
    std::vector<SignalItem> get_local_extref_signal_tree() const;
    std::vector<ExtRefRecord> get_existing_ext_refs() const;
    std::optional<ExtRefRecord> create_ext_ref(const SignalItem* local_item, const ExternalNode* external_node);
    void delete_ext_ref(const ExtRefRecord& record);
    bool ext_ref_exists(const SignalItem* local_item, const ExternalNode* external_node) const;
    SignalUse ext_ref_signal_used(const SignalItem* local_item, const ExternalNode* external_node) const;
    void delete_external_ied(const std::string& ied_name);

    /// Address forms (FC never part of them).
    std::string internal_address(const SignalItem& local_item) const;
    static std::string external_address(std::string_view ied_name, std::string_view ld_inst, std::string_view prefix,
                                        std::string_view ln_class, std::string_view ln_inst, std::string_view do_name,
                                        std::string_view da_name);

private:
    ExtRefRecord read_ext_ref(pugi::xml_node ext_ref, const std::string& local_ied_name) const;
    /// Removes the element when it is an Inputs left without children and
    /// re-sorts its LN.
    void drop_if_empty_inputs(pugi::xml_node inputs);

    Iec61850Config& config_;
};

}  // namespace kvx::scl
