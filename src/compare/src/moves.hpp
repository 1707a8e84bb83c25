#pragma once
// Which members of an ordered list moved: of the members found in both lists,
// the largest set that kept its relative order stayed; every other one moved.
// An inserted or removed member shifts those after it without moving them.
#include <cstddef>
#include <vector>

namespace kvx::compare::detail {

/// `new_positions[i]`: the position in the new list of the i-th common member
/// in the old list's order. Answers, per member, whether it moved.
std::vector<bool> moved_members(const std::vector<std::size_t>& new_positions);

}  // namespace kvx::compare::detail
