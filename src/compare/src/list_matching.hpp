#pragma once
// Matching two lists of siblings by identity, for both configuration kinds:
// which member of the old list is which of the new one, which are only in one
// of them, and which of the members whose order is meaning moved. Equal
// identities pair up in their order (the second "Val" with the second).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "moves.hpp"

namespace kvx::compare::detail {

inline constexpr std::size_t NO_MATCH = SIZE_MAX;

struct ListMatch {
    std::vector<std::size_t> old_to_new;  // NO_MATCH: removed
    std::vector<std::size_t> new_to_old;  // NO_MATCH: added
    std::vector<bool> moved;              // per old member
};

/// `hash(member)` and `same(a, b)` define identity; `ordered(member)` tells
/// whether the member's position is meaning.
template <class T, class Hash, class Same, class Ordered>
ListMatch match_lists(const std::vector<T>& old_list, const std::vector<T>& new_list, Hash hash, Same same,
                      Ordered ordered) {
    ListMatch m;
    m.old_to_new.assign(old_list.size(), NO_MATCH);
    m.new_to_old.assign(new_list.size(), NO_MATCH);
    m.moved.assign(old_list.size(), false);
    // The usual case: the same members in the same order.
    bool aligned = old_list.size() == new_list.size();
    for (std::size_t i = 0; aligned && i < old_list.size(); ++i) aligned = same(old_list[i], new_list[i]);
    if (aligned) {
        for (std::size_t i = 0; i < old_list.size(); ++i) m.old_to_new[i] = m.new_to_old[i] = i;
        return m;
    }
    std::unordered_map<std::size_t, std::vector<std::size_t>> by_hash;
    by_hash.reserve(new_list.size());
    for (std::size_t j = 0; j < new_list.size(); ++j) by_hash[hash(new_list[j])].push_back(j);
    for (std::size_t i = 0; i < old_list.size(); ++i) {
        auto it = by_hash.find(hash(old_list[i]));
        if (it == by_hash.end()) continue;
        for (std::size_t& j : it->second) {
            if (j == NO_MATCH || !same(old_list[i], new_list[j])) continue;
            m.old_to_new[i] = j;
            m.new_to_old[j] = i;
            j = NO_MATCH;  // taken
            break;
        }
    }
    std::vector<std::size_t> members, new_positions;
    for (std::size_t i = 0; i < old_list.size(); ++i) {
        const std::size_t j = m.old_to_new[i];
        if (j == NO_MATCH || !ordered(old_list[i]) || !ordered(new_list[j])) continue;
        members.push_back(i);
        new_positions.push_back(j);
    }
    const std::vector<bool> moved = moved_members(new_positions);
    for (std::size_t k = 0; k < members.size(); ++k) m.moved[members[k]] = moved[k];
    return m;
}

/// Calls `fn(old_index, new_index)` for every member in the new list's order,
/// NO_MATCH on the side a member is missing from; a removed member comes
/// right after the member that preceded it in the old list.
template <class Fn>
void for_each_in_merged_order(const ListMatch& m, Fn&& fn) {
    const std::size_t n = m.old_to_new.size();
    std::size_t i = 0;
    for (; i < n && m.old_to_new[i] == NO_MATCH; ++i) fn(i, NO_MATCH);
    for (std::size_t j = 0; j < m.new_to_old.size(); ++j) {
        const std::size_t old = m.new_to_old[j];
        fn(old, j);
        if (old == NO_MATCH) continue;
        for (std::size_t k = old + 1; k < n && m.old_to_new[k] == NO_MATCH; ++k) fn(k, NO_MATCH);
    }
}

}  // namespace kvx::compare::detail
