/*
 * Flattens a signal tree into preorder, parents before children, so that an item and everything
 * below it form one unbroken range of positions. The constructor first adds all items and then
 * walks the flat list to number the dataset member keys. Only pointers to the items are kept, so
 * the tree passed in must outlive the index and its items must not be moved.
 */
#include "kvx/scl/signal_item_index.hpp"

#include "kvx/scl/dataset_manager.hpp"

namespace kvx::scl {

namespace {
std::string path_key(std::string_view ld_inst, std::string_view prefix, std::string_view ln_class,
                     std::string_view ln_inst, std::string_view do_name, std::string_view da_name) {
    return fcda_key(ld_inst, prefix, ln_class, ln_inst, do_name, da_name, {});
}
bool is_member_kind(SignalKind kind) {
    return kind == SignalKind::do_ || kind == SignalKind::sdo || kind == SignalKind::da || kind == SignalKind::bda;
}
}  // namespace

SignalItemIndex::SignalItemIndex(const std::vector<SignalItem>& tree) {
    for (const SignalItem& item : tree) add(item);
    // Member keys in signal order: each item's own member, and after a DO its
    // DO-level members per FC. A key met again keeps the later position.
    std::size_t next = 0;
    for (const SignalItem* item : items_) {
        if (!is_member_kind(item->kind)) continue;
        // Assignment overwrites, and the counter advances even for a repeated key: keys A, B, A
        // leave B at 1 and A at 2, with 0 unused. The numbers give an order, not a count.
        if (auto own = DatasetManager::make_fcda_from_signal_item(*item)) member_order_[fcda_key(*own)] = next++;
        if (item->kind == SignalKind::do_)
            for (const FcdaRecord& f : DatasetManager::make_fcda_list_from_do(*item)) member_order_[fcda_key(f)] = next++;
    }
}

void SignalItemIndex::add(const SignalItem& item) {
    const std::size_t pos = items_.size();
    items_.push_back(&item);
    subtree_end_.push_back(pos + 1);
    position_.emplace(&item, pos);
    const bool do_level = item.kind == SignalKind::do_ || item.kind == SignalKind::sdo;
    const bool da_level = item.kind == SignalKind::da || item.kind == SignalKind::bda;
    // A DO or SDO is filed with an empty attribute name, so a search without one finds the data
    // object itself.
    if (do_level || da_level)
        by_path_.emplace(path_key(item.ldInst, item.prefix, item.lnClass, item.lnInst, item.doName,
                                  da_level ? std::string_view(item.daName) : std::string_view{}),
                         pos);
    for (const SignalItem& child : item.children) add(child);
    // The end is known only after the children are in: an item at 3 with two leaf children gets 6,
    // one past its last descendant.
    subtree_end_[pos] = items_.size();
}

std::size_t SignalItemIndex::position(const SignalItem& item) const {
    // The search goes by address, so an equal copy of an item is not found.
    auto it = position_.find(&item);
    return it == position_.end() ? npos : it->second;
}

std::size_t SignalItemIndex::find_by_path(std::string_view ld_inst, std::string_view prefix,
                                          std::string_view ln_class, std::string_view ln_inst,
                                          std::string_view do_name, std::string_view da_name) const {
    auto it = by_path_.find(path_key(ld_inst, prefix, ln_class, ln_inst, do_name, da_name));
    return it == by_path_.end() ? npos : it->second;
}

}  // namespace kvx::scl
