/*
 * Reads and edits DataSet elements and converts between signal tree items and FCDA members. The
 * selection methods change only the FcdaRecord list in memory; sync_dataset_fcda then writes that
 * list to the XML. Two members count as the same when their fcda_key strings are equal, and this
 * key ties together lookup, compaction and sorting. Walks over a SignalItemIndex rely on a subtree
 * being one contiguous range, from an item's position up to subtree_end. Methods that edit the XML
 * do so inside a history step, committed after the last edit.
 */
#include "kvx/scl/dataset_manager.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "control_tree_impl.hpp"
#include "kvx/scl/field_checks.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/reference_builder.hpp"
#include "kvx/scl/scl_ordering.hpp"
#include "kvx/scl/scl_xml.hpp"
#include "kvx/scl/scl_edit.hpp"
#include "kvx/scl/services_limits.hpp"

namespace kvx::scl {

namespace {

// Keeps neighbouring key parts apart, so that prefix "AB" with class "C" differs from prefix "A"
// with class "BC". This control character is not allowed in XML 1.0 text, so names from a
// well-formed file do not contain it.
constexpr char KEY_SEP = '\x1f';

bool is_member_kind(SignalKind kind) {
    return kind == SignalKind::do_ || kind == SignalKind::sdo || kind == SignalKind::da || kind == SignalKind::bda;
}

// Accepts the name itself or a dotted name under it. The check for the dot keeps siblings with a
// common start apart: for base "Op", "Op.general" passes and "OpCnt" does not.
bool equals_or_below(std::string_view value, std::string_view base) {
    return value == base ||
           (value.size() > base.size() && value.starts_with(base) && value[base.size()] == '.');
}

// An item with an empty fc sets no condition, so members of different fc can match the same item.
bool fc_compatible(const FcdaRecord& fcda, const SignalItem& item) {
    return item.fc.empty() || item.fc == fcda.fc;
}

// The prefix and lnInst are not required, because LLN0, for example, has neither.
bool has_context(const SignalItem& item) {
    return !item.ldInst.empty() && !item.lnClass.empty() && !item.doName.empty();
}

FcdaRecord fcda_for(const SignalItem& item, std::string fc, std::string da_name) {
    FcdaRecord f;
    f.ldInst = item.ldInst;
    f.prefix = item.prefix;
    f.lnClass = item.lnClass;
    f.lnInst = item.lnInst;
    f.doName = item.doName;
    f.daName = std::move(da_name);
    f.fc = std::move(fc);
    // The path is built from the fields of f, since fc and da_name have been moved from by now.
    f.path = DatasetManager::make_fcda_path_from_parts(f.ldInst, f.prefix, f.lnClass, f.lnInst, f.fc, f.doName,
                                                       f.daName);
    return f;
}

/// Keys of the member list with their number of occurrences.
std::unordered_map<std::string, int> key_counts(const std::vector<FcdaRecord>& list) {
    std::unordered_map<std::string, int> counts;
    counts.reserve(list.size() * 2);
    for (const FcdaRecord& f : list) ++counts[fcda_key(f)];
    return counts;
}

// Erases every occurrence of a key, so duplicates of a member disappear together.
void remove_keys(std::vector<FcdaRecord>& list, const std::unordered_set<std::string>& keys) {
    if (keys.empty()) return;
    std::erase_if(list, [&](const FcdaRecord& f) { return keys.count(fcda_key(f)) > 0; });
}

/// The leaves (childless DA/BDA items) of the subtree at `pos`, in order.
std::vector<const SignalItem*> leaves_at(const SignalItemIndex& index, std::size_t pos) {
    std::vector<const SignalItem*> out;
    // The range starts at the item itself, so a childless DA or BDA is its own single leaf.
    for (std::size_t i = pos, end = index.subtree_end(pos); i < end; ++i) {
        const SignalItem* it = index.items()[i];
        if (it->children.empty() && (it->kind == SignalKind::da || it->kind == SignalKind::bda)) out.push_back(it);
    }
    return out;
}

// Key of the member that selects just this item under its own fc. An empty result means the item
// lacks its LN or DO context; a real key is never empty because it contains separators.
std::string own_key(const SignalItem& item) {
    auto f = DatasetManager::make_fcda_from_signal_item(item);
    return f ? fcda_key(*f) : std::string{};
}

/// LN context and first DO name part: every member below one DO shares it.
std::string top_do_key(std::string_view ld, std::string_view prefix, std::string_view cls, std::string_view inst,
                       std::string_view do_name) {
    return fcda_key(ld, prefix, cls, inst, do_name.substr(0, do_name.find('.')), {}, {});
}

}  // namespace

// Joins the seven parts that identify a member. The first six are each followed by a separator
// even when empty, so every part keeps its place: a whole-DO member has two separators in a row
// before its fc. The order of parts must stay the same for all keys that are compared.
std::string fcda_key(std::string_view ld_inst, std::string_view prefix, std::string_view ln_class,
                     std::string_view ln_inst, std::string_view do_name, std::string_view da_name,
                     std::string_view fc) {
    std::string key;
    // The 6 is for the separators, one after each part except fc.
    key.reserve(ld_inst.size() + prefix.size() + ln_class.size() + ln_inst.size() + do_name.size() +
                da_name.size() + fc.size() + 6);
    for (std::string_view part : {ld_inst, prefix, ln_class, ln_inst, do_name, da_name}) {
        key += part;
        key += KEY_SEP;
    }
    key += fc;
    return key;
}

std::string fcda_key(const FcdaRecord& f) {
    return fcda_key(f.ldInst, f.prefix, f.lnClass, f.lnInst, f.doName, f.daName, f.fc);
}

// ---------------------------------------------------------------- datasets

std::vector<FcdaRecord> DatasetManager::read_fcda_list(pugi::xml_node dataset_element) const {
    std::vector<FcdaRecord> out;
    for (pugi::xml_node n : config_.children(dataset_element, "FCDA")) {
        FcdaRecord f;
        f.element = n;
        // Attributes that are absent leave their field empty, which is also how a member without
        // daName, meaning the whole DO, is recognised later. Unknown attributes are collected,
        // apart from namespace declarations.
        for (pugi::xml_attribute a : n.attributes()) {
            const std::string_view name = a.name();
            if (name == "ldInst") f.ldInst = a.value();
            else if (name == "prefix") f.prefix = a.value();
            else if (name == "lnClass") f.lnClass = a.value();
            else if (name == "lnInst") f.lnInst = a.value();
            else if (name == "doName") f.doName = a.value();
            else if (name == "daName") f.daName = a.value();
            else if (name == "fc") f.fc = a.value();
            else if (!is_namespace_declaration(name)) f.other_attributes.emplace_back(a.name(), a.value());
        }
        // This form ends without the "$" that make_fcda_path_from_parts adds, so compare members
        // by fcda_key and not by path.
        f.path = f.ldInst + "/" + f.prefix + f.lnClass + f.lnInst + "$" + f.fc + "$" + f.doName;
        if (!f.daName.empty()) f.path += "$" + f.daName;
        out.push_back(std::move(f));
    }
    return out;
}

// Covers all logical nodes, not just LN0, and reads the members of each dataset along the way.
DatasetTree DatasetManager::get_dataset_tree() const {
    return build_control_tree<DatasetRecord>(config_, LnSelection::all_ln, [&](pugi::xml_node ln) {
        std::vector<DatasetRecord> out;
        for (pugi::xml_node ds : config_.children(ln, "DataSet"))
            out.push_back({ds.attribute("name").value(), ds, read_fcda_list(ds)});
        return out;
    });
}

// Counts elements only and returns the index just after the last DataSet that comes before the
// first control block, Inputs or DOI. With Text, DataSet, DataSet, ReportControl the result is 3;
// without a DataSet it is 0, and create_dataset relies on the sort that follows.
std::size_t DatasetManager::dataset_insert_position(pugi::xml_node ln) {
    std::size_t index = 0, insert_at = 0;
    for (pugi::xml_node c = ln.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view local = local_name(c);
        if (local == "ReportControl" || local == "LogControl" || local == "Inputs" || local == "GSEControl" ||
            local == "SampledValueControl" || local == "DOI")
            break;
        ++index;
        if (local == "DataSet") insert_at = index;
    }
    return insert_at;
}

std::optional<DatasetRecord> DatasetManager::create_dataset(const LnTreeNode<DatasetRecord>& ln_item,
                                                            const std::string& name) {
    return create_dataset(ln_item.element, name);
}

// Checks only for a null node and an empty name. The rules of validate_dataset_name and the limit
// in can_create_dataset are for the caller to apply first.
std::optional<DatasetRecord> DatasetManager::create_dataset(pugi::xml_node ln, const std::string& name) {
    if (!ln || name.empty()) return std::nullopt;
    auto step = config_.history.step("add dataset");
    pugi::xml_node element = insert_element_at(config_, ln, dataset_insert_position(ln), "DataSet");
    element.append_attribute("name") = name.c_str();
    // Sorted within the same step as the insertion, so both belong to one history entry.
    SclOrdering::sort_ln_children(config_.edits, ln);
    step.commit();
    return DatasetRecord{name, element, {}};
}

// Renames the dataset together with the datSet of the control blocks that use it, so their
// references keep resolving. The record's own name is updated last.
void DatasetManager::rename_dataset(DatasetRecord& dataset_item, const std::string& new_name) {
    if (!dataset_item.element || new_name.empty()) return;
    // Taken from the element rather than the record, and copied before the edit, because the
    // control blocks are matched against the text now in the XML.
    const std::string old_name = dataset_item.element.attribute("name").value();
    auto step = config_.history.step("rename dataset");
    const std::vector<pugi::xml_node> users = blocks_using(dataset_item.element, old_name);
    config_.edits.set_attribute(dataset_item.element, "name", new_name);
    for (pugi::xml_node cb : users) config_.edits.set_attribute(cb, "datSet", new_name);
    step.commit();
    dataset_item.name = new_name;
}

void DatasetManager::delete_dataset(const DatasetRecord& dataset_item) {
    pugi::xml_node element = dataset_item.element;
    // The parent has to be read while the element is still attached; it is needed for the sort
    // after the detach.
    pugi::xml_node ln = element.parent();
    if (!element || !ln) return;
    auto step = config_.history.step("delete dataset");
    config_.edits.detach(element);
    SclOrdering::sort_ln_children(config_.edits, ln);
    step.commit();
}

// Replaces all FCDA children with the records in list order, so any sorting must be done
// beforehand. The records are const here, so their element handles are not pointed at the new
// nodes; read_fcda_list yields fresh ones.
void DatasetManager::sync_dataset_fcda(const DatasetRecord& dataset) const {
    pugi::xml_node ds = dataset.element;
    if (!ds) return;
    auto step = config_.history.step("change dataset members");
    for (pugi::xml_node old : config_.children(ds, "FCDA")) config_.edits.detach(old);
    for (const FcdaRecord& f : dataset.fcda) {
        pugi::xml_node n = config_.append_child(ds, "FCDA");
        const std::pair<const char*, const std::string*> attrs[] = {
            {"doName", &f.doName}, {"fc", &f.fc},         {"ldInst", &f.ldInst}, {"lnClass", &f.lnClass},
            {"lnInst", &f.lnInst}, {"prefix", &f.prefix}, {"daName", &f.daName}};
        // Empty fields are left out instead of being written as empty attributes, which matches
        // how read_fcda_list treats missing ones.
        for (const auto& [key, value] : attrs)
            if (!value->empty()) n.append_attribute(key) = value->c_str();
    }
    step.commit();
}

std::vector<pugi::xml_node> DatasetManager::blocks_using(pugi::xml_node dataset_element, std::string_view name) const {
    // datSet names a dataset of the control block's own logical node: blocks
    // of other LNs or IEDs with an equal text use another dataset.
    std::vector<pugi::xml_node> out;
    // Only direct children of the dataset's parent are examined. An empty name gives no result,
    // otherwise it would match every block without a datSet.
    pugi::xml_node ln = dataset_element.parent();
    if (!ln || name.empty()) return out;
    for (pugi::xml_node cb = ln.first_child(); cb; cb = cb.next_sibling())
        if ((config_.is(cb, "ReportControl") || config_.is(cb, "GSEControl")) && name == cb.attribute("datSet").value())
            out.push_back(cb);
    return out;
}

// Uses the same search as rename_dataset, so the blocks reported here are the ones a rename would
// update.
std::vector<DatasetReference> DatasetManager::find_dataset_references(pugi::xml_node dataset_element) const {
    std::vector<DatasetReference> out;
    for (pugi::xml_node cb : blocks_using(dataset_element, dataset_element.attribute("name").value()))
        out.push_back({config_.is(cb, "ReportControl") ? ControlBlockKind::report_control : ControlBlockKind::gse_control,
                       cb.attribute("name").value()});
    return out;
}

// ------------------------------------------------------- FCDA construction

std::string DatasetManager::make_fcda_path_from_parts(std::string_view ld_inst, std::string_view prefix,
                                                      std::string_view ln_class, std::string_view ln_inst,
                                                      std::string_view fc, std::string_view do_name,
                                                      std::string_view da_name) {
    std::string path;
    path.append(ld_inst).append("/").append(prefix).append(ln_class).append(ln_inst);
    path.append("$").append(fc).append("$").append(do_name);
    if (!da_name.empty()) path.append("$").append(da_name);
    path += "$";
    return path;
}

// Takes the item's fc and daName as they are, so an item without an fc gives a member with an
// empty fc.
std::optional<FcdaRecord> DatasetManager::make_fcda_from_signal_item(const SignalItem& item) {
    if (!has_context(item)) return std::nullopt;
    return fcda_for(item, item.fc, item.daName);
}

// Gathers the fc of the item and everything below it. The set removes duplicates and sorts by
// text, so CF comes before ST whatever the order in the tree.
std::vector<std::string> DatasetManager::collect_fc_from_item(const SignalItem& item) {
    std::set<std::string> fcs;
    auto walk = [&](auto&& self, const SignalItem& it) -> void {
        if (!it.fc.empty()) fcs.insert(it.fc);
        for (const SignalItem& c : it.children) self(self, c);
    };
    walk(walk, item);
    return {fcs.begin(), fcs.end()};
}

// A DO can hold attributes of several fc while a member names one, so one whole-DO member is made
// per fc: a DO with ST and CF attributes gives two.
std::vector<FcdaRecord> DatasetManager::make_fcda_list_from_do(const SignalItem& item) {
    std::vector<FcdaRecord> out;
    if (!has_context(item)) return out;
    for (const std::string& fc : collect_fc_from_item(item)) out.push_back(fcda_for(item, fc, {}));
    return out;
}

std::vector<FcdaRecord> DatasetManager::make_fcda_list_from_ln(const SignalItem& item) {
    std::vector<FcdaRecord> out;
    for (const SignalItem& child : item.children) {
        // Children of other kinds add nothing, and the members follow the order of the DOs.
        if (child.kind != SignalKind::do_) continue;
        auto part = make_fcda_list_from_do(child);
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return out;
}

// A childless DO or SDO is not a leaf in this sense and is left out. The pointers refer into the
// item's tree and hold only while that tree is unchanged.
std::vector<const SignalItem*> DatasetManager::collect_leaf_fcda_items(const SignalItem& item) {
    std::vector<const SignalItem*> out;
    auto walk = [&](auto&& self, const SignalItem& it) -> void {
        if (it.children.empty()) {
            if (it.kind == SignalKind::da || it.kind == SignalKind::bda) out.push_back(&it);
            return;
        }
        for (const SignalItem& c : it.children) self(self, c);
    };
    walk(walk, item);
    return out;
}

namespace {
// Groups appear in the order their fc is first met, and leaves keep their order within a group.
// Leaves without an fc are dropped because no parent member could stand for them.
std::vector<std::pair<std::string, std::vector<const SignalItem*>>> group_by_fc(
    const std::vector<const SignalItem*>& leaves) {
    std::vector<std::pair<std::string, std::vector<const SignalItem*>>> groups;
    for (const SignalItem* leaf : leaves) {
        if (leaf->fc.empty()) continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == leaf->fc; });
        if (it == groups.end()) groups.push_back({leaf->fc, {leaf}});
        else it->second.push_back(leaf);
    }
    return groups;
}
}  // namespace

std::vector<std::pair<std::string, std::vector<const SignalItem*>>> DatasetManager::collect_leaf_fcda_items_by_fc(
    const SignalItem& item) {
    return group_by_fc(collect_leaf_fcda_items(item));
}

// A DA keeps its daName, while a DO or SDO leaves it empty to select everything of that fc below
// it. A BDA gets no parent member, so a structured BDA is never a compaction target.
std::optional<FcdaRecord> DatasetManager::make_parent_fcda_for_fc(const SignalItem& item, const std::string& fc) {
    if (!has_context(item) || fc.empty()) return std::nullopt;
    if (item.kind == SignalKind::da) return fcda_for(item, fc, item.daName);
    if (item.kind == SignalKind::do_ || item.kind == SignalKind::sdo) return fcda_for(item, fc, {});
    return std::nullopt;
}

// ---------------------------------------------------------- matching rules

bool DatasetManager::same_ln_context(const FcdaRecord& fcda, const SignalItem& item) {
    return fcda.ldInst == item.ldInst && fcda.prefix == item.prefix && fcda.lnClass == item.lnClass &&
           fcda.lnInst == item.lnInst;
}

// Tells whether the member selects the item, either directly or through a parent. A member "Pos"
// without daName covers Pos and everything under it with a fitting fc; a member with daName "Oper"
// covers Oper and Oper.ctlVal of that same DO only.
bool DatasetManager::fcda_matches_item(const FcdaRecord& fcda, const SignalItem& item) {
    if (!is_member_kind(item.kind) || !same_ln_context(fcda, item)) return false;
    if (!fc_compatible(fcda, item) || fcda.doName.empty()) return false;
    if (fcda.daName.empty()) return equals_or_below(item.doName, fcda.doName);
    return item.doName == fcda.doName && equals_or_below(item.daName, fcda.daName);
}

// Names must be equal here, but fc is still compared loosely: a DO item without an fc matches its
// ST member as well as its CF member.
bool DatasetManager::fcda_exactly_matches_signal_item(const FcdaRecord& fcda, const SignalItem& item) {
    if (!is_member_kind(item.kind) || !same_ln_context(fcda, item)) return false;
    return fcda.doName == item.doName && fcda.daName == item.daName && fc_compatible(fcda, item);
}

// Accepts only members without a daName, so a member for a structured DA does not count as a
// parent under this rule.
bool DatasetManager::fcda_parent_covers_signal_item(const FcdaRecord& fcda, const SignalItem& item) {
    if (!is_member_kind(item.kind) || !same_ln_context(fcda, item)) return false;
    if (!fcda.daName.empty() || !fc_compatible(fcda, item)) return false;
    if (fcda.doName.empty() || item.doName.empty()) return false;
    return equals_or_below(item.doName, fcda.doName);
}

// Looks the other way from fcda_matches_item: the member must lie at or below the item. The fc is
// not compared, and an LN item owns every member with its LN context.
bool DatasetManager::fcda_belongs_to_signal_item(const FcdaRecord& fcda, const SignalItem& item) {
    if (!same_ln_context(fcda, item)) return false;
    if (item.kind == SignalKind::ln) return true;
    if (!is_member_kind(item.kind)) return false;
    if (fcda.doName.empty() || item.doName.empty()) return false;
    if (!equals_or_below(fcda.doName, item.doName)) return false;
    // An item without daName is a DO or SDO level and takes in all members beneath it, whatever
    // their daName.
    return item.daName.empty() || equals_or_below(fcda.daName, item.daName);
}

// The returned pointer refers into the list and is invalid once the list grows or loses elements.
const FcdaRecord* DatasetManager::find_existing_fcda_in_list(const FcdaRecord& target,
                                                             const std::vector<FcdaRecord>& list) {
    const std::string key = fcda_key(target);
    for (const FcdaRecord& f : list)
        if (fcda_key(f) == key) return &f;
    return nullptr;
}

const SignalItem* DatasetManager::find_signal_item_matching_fcda(const SignalItemIndex& signal_items,
                                                                  const FcdaRecord& fcda) {
    if (fcda.doName.empty()) return nullptr;
    // Every item a member covers lies in the subtree of the DO/SDO (or DA/BDA)
    // item that has the member's path, which precedes them in signal order.
    const std::size_t pos = signal_items.find_by_path(fcda.ldInst, fcda.prefix, fcda.lnClass, fcda.lnInst,
                                                      fcda.doName, fcda.daName);
    if (pos == SignalItemIndex::npos) return nullptr;
    // The item at the member's path is tried first; items below it get their turn when its own fc
    // differs from the member's.
    for (std::size_t i = pos, end = signal_items.subtree_end(pos); i < end; ++i)
        if (fcda_matches_item(fcda, *signal_items.items()[i])) return signal_items.items()[i];
    return nullptr;
}

std::optional<std::size_t> DatasetManager::find_fcda_list_index_for_signal_item(
    const std::vector<FcdaRecord>& current_fcda_items, const SignalItem& item) {
    // The rules run from strict to loose, each over the whole list. An exact match at index 5
    // therefore wins over a covering parent at index 0.
    for (auto rule : {&fcda_exactly_matches_signal_item, &fcda_parent_covers_signal_item, &fcda_belongs_to_signal_item})
        for (std::size_t i = 0; i < current_fcda_items.size(); ++i)
            if (rule(current_fcda_items[i], item)) return i;
    return std::nullopt;
}

// --------------------------------------------------- selection maintenance

void DatasetManager::normalize_dataset_fcda(DatasetRecord& dataset, const SignalItemIndex& signal_items) {
    // Replaces a complete set of leaf members by one parent member until nothing more can be
    // merged. With stVal, q and t as the only ST leaves of Pos, those three members become Pos
    // with fc ST; the second pass finds that parent present and ends the loop. Each merge removes
    // leaf members and adds a non-leaf, so the loop terminates.
    for (bool changed = true; changed;) {
        changed = false;
        // A snapshot of the list, out of date after any merge, which is why a merge leaves both
        // inner loops and starts a new pass.
        const auto counts = key_counts(dataset.fcda);
        std::unordered_set<std::string> touched_dos;  // only DOs holding members can be compacted
        for (const FcdaRecord& f : dataset.fcda)
            touched_dos.insert(top_do_key(f.ldInst, f.prefix, f.lnClass, f.lnInst, f.doName));
        // Parents precede their subtrees in signal order, so a whole DO is tried before its SDOs
        // and DAs and the largest possible merge wins.
        for (std::size_t pos = 0; pos < signal_items.size() && !changed; ++pos) {
            const SignalItem& item = *signal_items.items()[pos];
            if (item.children.empty() || !(item.kind == SignalKind::do_ || item.kind == SignalKind::sdo || item.kind == SignalKind::da)) continue;
            if (!touched_dos.count(top_do_key(item.ldInst, item.prefix, item.lnClass, item.lnInst, item.doName)))
                continue;
            for (const auto& [fc, leaves] : group_by_fc(leaves_at(signal_items, pos))) {
                auto parent = make_parent_fcda_for_fc(item, fc);
                // When the parent is already a member there is nothing to merge for this fc.
                if (!parent || counts.count(fcda_key(*parent))) continue;
                std::unordered_set<std::string> leaf_keys;
                bool complete = true;
                for (const SignalItem* leaf : leaves) {
                    std::string key = own_key(*leaf);
                    // Only a leaf's own member counts. A leaf covered merely by another parent
                    // member makes the set incomplete.
                    if (key.empty() || !counts.count(key)) {
                        complete = false;
                        break;
                    }
                    leaf_keys.insert(std::move(key));
                }
                if (!complete) continue;
                remove_keys(dataset.fcda, leaf_keys);
                dataset.fcda.push_back(std::move(*parent));
                changed = true;
                break;
            }
        }
    }
}

// Drops leaf members that the given parent already selects, which avoids selecting the same data
// twice. Leaves of another fc stay. The parent should stand for an item with children, since a
// childless item is its own leaf and its key would be removed as well.
void DatasetManager::remove_child_fcda_for_parent_fcda(DatasetRecord& dataset, const SignalItemIndex& signal_items,
                                                       const FcdaRecord& parent_fcda) {
    const SignalItem* item = find_signal_item_matching_fcda(signal_items, parent_fcda);
    if (!item || dataset.fcda.empty()) return;
    const std::size_t pos = signal_items.position(*item);
    std::unordered_set<std::string> keys;
    for (const SignalItem* leaf : leaves_at(signal_items, pos))
        if (leaf->fc == parent_fcda.fc)
            if (std::string key = own_key(*leaf); !key.empty()) keys.insert(std::move(key));
    remove_keys(dataset.fcda, keys);
}

// Deselects one item that is covered by a parent member: the parent goes and its other leaves
// become members of their own. If Pos with fc ST covers stVal, q and t and q is clicked, stVal and
// t remain. Returns false only when no member covers the item.
bool DatasetManager::expand_parent_selection_excluding_item(DatasetRecord& dataset, const SignalItemIndex& signal_items,
                                                            const SignalItem& clicked_item) {
    auto covering = std::find_if(dataset.fcda.begin(), dataset.fcda.end(),
                                 [&](const FcdaRecord& f) { return fcda_matches_item(f, clicked_item); });
    if (covering == dataset.fcda.end()) return false;
    // Copied because the erase invalidates the iterator, and the parent's fc and path are needed
    // afterwards.
    const FcdaRecord parent = *covering;
    dataset.fcda.erase(covering);
    const SignalItem* parent_item = find_signal_item_matching_fcda(signal_items, parent);
    // Without a matching signal item the leaves are unknown, so the member is just removed; the
    // list has changed and the result is still true.
    if (!parent_item) return true;
    const std::size_t clicked_pos = signal_items.position(clicked_item);
    const std::size_t clicked_end =
        clicked_pos == SignalItemIndex::npos ? clicked_pos : signal_items.subtree_end(clicked_pos);
    // Counted after the erase, so the removed parent does not block a leaf with the same key.
    auto counts = key_counts(dataset.fcda);
    const std::size_t parent_pos = signal_items.position(*parent_item);
    for (std::size_t i = parent_pos, end = signal_items.subtree_end(parent_pos); i < end; ++i) {
        const SignalItem* leaf = signal_items.items()[i];
        if (!leaf->children.empty() || !(leaf->kind == SignalKind::da || leaf->kind == SignalKind::bda) || leaf->fc != parent.fc) continue;
        // Skips the clicked item's whole subtree, so clicking a structured DA leaves out all its
        // BDAs.
        if (clicked_pos != SignalItemIndex::npos && i >= clicked_pos && i < clicked_end) continue;
        auto f = make_fcda_from_signal_item(*leaf);
        if (!f) continue;
        // The increment also records leaves added in this loop, so a key that occurs twice in the
        // subtree is added once.
        if (counts[fcda_key(*f)]++ > 0) continue;
        dataset.fcda.push_back(std::move(*f));
    }
    return true;
}

// Orders members by their rank in the signal tree. Members whose key is not found there share the
// UNKNOWN rank and keep their relative order.
void DatasetManager::sort_dataset_fcda_by_signal_order(DatasetRecord& dataset, const SignalItemIndex& signal_items) {
    constexpr std::size_t UNKNOWN = 999999;
    const auto& order = signal_items.member_order();
    std::vector<std::pair<std::size_t, std::size_t>> keyed;  // (order, original index)
    keyed.reserve(dataset.fcda.size());
    for (std::size_t i = 0; i < dataset.fcda.size(); ++i) {
        auto it = order.find(fcda_key(dataset.fcda[i]));
        keyed.emplace_back(it == order.end() ? UNKNOWN : it->second, i);
    }
    // Stability matters for equal ranks, such as duplicates and unknown members, which must not
    // change places.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FcdaRecord> sorted;
    sorted.reserve(dataset.fcda.size());
    // Each index occurs once in keyed, so no record is moved from twice.
    for (const auto& [rank, i] : keyed) sorted.push_back(std::move(dataset.fcda[i]));
    dataset.fcda = std::move(sorted);
}

// ------------------------------------------------------------------ limits

DatasetLimits DatasetManager::get_conf_dataset_limits() const {
    pugi::xml_node conf = services_child(config_, "ConfDataSet");
    return {limit_attribute(conf, "max"), limit_attribute(conf, "maxAttributes")};
}

int DatasetManager::count_datasets() const { return count_in_local_ied(config_, "DataSet"); }

std::pair<bool, DatasetLimits> DatasetManager::can_create_dataset() const {
    const DatasetLimits limits = get_conf_dataset_limits();
    // A max of zero or less means no limit. Otherwise the count must be below it: with max 10,
    // nine datasets allow one more and ten do not. The limits are returned as well, so the caller
    // can report them.
    return {limits.max <= 0 || count_datasets() < limits.max, limits};
}

ValidationResult validate_dataset_name(std::string_view value) {
    return validate_control_name(value, "DataSet name");
}

}  // namespace kvx::scl
