#pragma once
// The signal items of a signal tree in tree pre-order (the signal order),
// with the look-ups the dataset selection needs on every click: the item a
// member names, the subtree of an item, its leaves, and the signal order
// position of every member key. Built once per signal tree.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "kvx/scl/signal_item.hpp"

namespace kvx::scl {

class SignalItemIndex {
public:
    SignalItemIndex() = default;
    /// Indexes the items of `tree` (which must outlive the index).
    explicit SignalItemIndex(const std::vector<SignalItem>& tree);

    /// All items in signal order.
    const std::vector<const SignalItem*>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }

    /// Position of an item of this tree in signal order (npos when foreign).
    std::size_t position(const SignalItem& item) const;
    /// One past the last descendant of the item at `pos` (its subtree is
    /// the contiguous range [pos, subtree_end(pos))).
    std::size_t subtree_end(std::size_t pos) const { return subtree_end_[pos]; }

    /// The first DO/SDO item (empty `da_name`) or DA/BDA item with that LN
    /// context and path, in signal order; npos when there is none.
    std::size_t find_by_path(std::string_view ld_inst, std::string_view prefix, std::string_view ln_class,
                             std::string_view ln_inst, std::string_view do_name, std::string_view da_name) const;

    /// Signal order position of a member key (see sort_dataset_fcda_by_signal_order).
    const std::unordered_map<std::string, std::size_t>& member_order() const { return member_order_; }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    void add(const SignalItem& item);

    std::vector<const SignalItem*> items_;
    std::vector<std::size_t> subtree_end_;
    std::unordered_map<const SignalItem*, std::size_t> position_;
    std::unordered_map<std::string, std::size_t> by_path_;
    std::unordered_map<std::string, std::size_t> member_order_;
};

}  // namespace kvx::scl
