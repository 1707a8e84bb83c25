#pragma once
// Datasets of the local IED: the DataSet/FCDA editing behind the datasets
// view. Signal tree selections become FCDA records; complete groups of
// selected leaves are compacted into one member of their parent; the member
// list is written back in its canonical attribute order.
//
// The selection operations run on every click of the view, so they work on a
// SignalItemIndex (the signal items in tree pre-order with look-ups by path)
// and index the member list by its seven-part key.
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kvx/scl/control_tree.hpp"
#include "kvx/scl/signal_item_index.hpp"
#include "kvx/scl/validation_result.hpp"

namespace kvx::scl {

class Iec61850Config;

/// One dataset member. `daName` empty means a DO-level member. Records read
/// from the document also carry their element and the FCDA's further
/// attributes; records built from signal items have neither.
struct FcdaRecord {
    std::string ldInst;
    std::string prefix;
    std::string lnClass;
    std::string lnInst;
    std::string doName;
    std::string daName;
    std::string fc;
    std::string path;
    pugi::xml_node element;
    std::vector<std::pair<std::string, std::string>> other_attributes;
};

/// The identity of a member: ldInst, prefix, lnClass, lnInst, doName,
/// daName, fc joined by a separator that SCL names cannot contain.
std::string fcda_key(const FcdaRecord& fcda);
std::string fcda_key(std::string_view ld_inst, std::string_view prefix, std::string_view ln_class,
                     std::string_view ln_inst, std::string_view do_name, std::string_view da_name,
                     std::string_view fc);

struct DatasetRecord {
    std::string name;
    pugi::xml_node element;
    std::vector<FcdaRecord> fcda;
};

using DatasetTree = std::vector<IedTreeNode<DatasetRecord>>;

struct DatasetLimits {
    int max = 0;            // 0: no limit
    int maxAttributes = 0;  // 0: no limit
};

enum class ControlBlockKind { report_control, gse_control };

/// A control block that names a dataset.
struct DatasetReference {
    ControlBlockKind type;
    std::string name;
};

class DatasetManager {
public:
    explicit DatasetManager(Iec61850Config& config) : config_(config) {}

    // --- datasets ---
    DatasetTree get_dataset_tree() const;
    std::optional<DatasetRecord> create_dataset(const LnTreeNode<DatasetRecord>& ln_item, const std::string& name);
    /// Same, for an LN element given directly.
    std::optional<DatasetRecord> create_dataset(pugi::xml_node ln_element, const std::string& name);
    void rename_dataset(DatasetRecord& dataset_item, const std::string& new_name);
    void delete_dataset(const DatasetRecord& dataset_item);
    void sync_dataset_fcda(const DatasetRecord& dataset) const;
    /// The control blocks that use the dataset: those of its own logical node
    /// whose datSet names it.
    std::vector<DatasetReference> find_dataset_references(pugi::xml_node dataset_element) const;

    /// Reads the members of a DataSet element.
    std::vector<FcdaRecord> read_fcda_list(pugi::xml_node dataset_element) const;
    /// Index in `ln`'s children where a new DataSet goes before the LN
    /// child order is applied (after the last DataSet, before the first
    /// control block, Inputs or DOI).
    static std::size_t dataset_insert_position(pugi::xml_node ln);

    // --- FCDA construction ---
    static std::optional<FcdaRecord> make_fcda_from_signal_item(const SignalItem& item);
    static std::string make_fcda_path_from_parts(std::string_view ld_inst, std::string_view prefix,
                                                 std::string_view ln_class, std::string_view ln_inst,
                                                 std::string_view fc, std::string_view do_name,
                                                 std::string_view da_name);
    static std::vector<std::string> collect_fc_from_item(const SignalItem& item);
    static std::vector<FcdaRecord> make_fcda_list_from_do(const SignalItem& item);
    static std::vector<FcdaRecord> make_fcda_list_from_ln(const SignalItem& item);
    static std::vector<const SignalItem*> collect_leaf_fcda_items(const SignalItem& item);
    static std::vector<std::pair<std::string, std::vector<const SignalItem*>>> collect_leaf_fcda_items_by_fc(
        const SignalItem& item);
    static std::optional<FcdaRecord> make_parent_fcda_for_fc(const SignalItem& item, const std::string& fc);

    // --- matching rules ---
    static bool same_ln_context(const FcdaRecord& fcda, const SignalItem& item);
    static bool fcda_matches_item(const FcdaRecord& fcda, const SignalItem& item);
    static bool fcda_exactly_matches_signal_item(const FcdaRecord& fcda, const SignalItem& item);
    static bool fcda_parent_covers_signal_item(const FcdaRecord& fcda, const SignalItem& item);
    static bool fcda_belongs_to_signal_item(const FcdaRecord& fcda, const SignalItem& item);
    static const FcdaRecord* find_existing_fcda_in_list(const FcdaRecord& target, const std::vector<FcdaRecord>& list);
    static const SignalItem* find_signal_item_matching_fcda(const SignalItemIndex& signal_items, const FcdaRecord& fcda);
    static std::optional<std::size_t> find_fcda_list_index_for_signal_item(const std::vector<FcdaRecord>& current_fcda_items,
                                                                           const SignalItem& item);

    // --- selection maintenance (change dataset.fcda in place) ---
    static void normalize_dataset_fcda(DatasetRecord& dataset, const SignalItemIndex& signal_items);
    static void remove_child_fcda_for_parent_fcda(DatasetRecord& dataset, const SignalItemIndex& signal_items,
                                                  const FcdaRecord& parent_fcda);
    static bool expand_parent_selection_excluding_item(DatasetRecord& dataset, const SignalItemIndex& signal_items,
                                                       const SignalItem& clicked_item);
    static void sort_dataset_fcda_by_signal_order(DatasetRecord& dataset, const SignalItemIndex& signal_items);

    // --- limits ---
    DatasetLimits get_conf_dataset_limits() const;
    int count_datasets() const;
    std::pair<bool, DatasetLimits> can_create_dataset() const;

private:
    std::vector<pugi::xml_node> blocks_using(pugi::xml_node dataset_element, std::string_view name) const;

    Iec61850Config& config_;
};

ValidationResult validate_dataset_name(std::string_view value);

}  // namespace kvx::scl
