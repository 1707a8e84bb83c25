#include "moves.hpp"

#include <algorithm>

namespace kvx::compare::detail {

std::vector<bool> moved_members(const std::vector<std::size_t>& new_positions) {
    // Longest increasing subsequence (patience sorting, n log n): tails[k] is
    // the member ending the best run of length k + 1 found so far.
    const std::size_t n = new_positions.size();
    std::vector<std::size_t> tails, previous(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        auto at = std::lower_bound(tails.begin(), tails.end(), new_positions[i],
                                   [&](std::size_t member, std::size_t value) { return new_positions[member] < value; });
        if (at != tails.begin()) previous[i] = *(at - 1);
        if (at == tails.end()) tails.push_back(i);
        else *at = i;
    }
    std::vector<bool> moved(n, true);
    for (std::size_t i = tails.empty() ? n : tails.back(); i != n; i = previous[i]) moved[i] = false;
    return moved;
}

}  // namespace kvx::compare::detail
