#pragma once
// Compares two SCL documents as the configurations they describe, not as
// text: elements are matched by the keys the standard gives them, data types
// by their content (a renamed type with the same structure is no difference;
// a type whose structure changed is reported below every logical node that
// uses it), and what is only representation (attribute order, whitespace,
// line ends, namespace prefixes, encoding, the order of siblings where the
// standard gives it no meaning) is no difference. A dataset's member order
// is meaning: a member that changed place is reported as moved.
//
// Groups of the result: HEADER_GROUP (the root's attributes, Header and
// History) and CONFIGURATION_GROUP (everything else; type definitions that no
// logical node uses appear there under DataTypeTemplates).
#include <cstddef>
#include <string>
#include <string_view>

#include "kvx/compare/difference.hpp"

namespace kvx::scl {
class Iec61850Config;
}

namespace kvx::compare {

inline constexpr std::string_view HEADER_GROUP = "Header and History";
inline constexpr std::string_view CONFIGURATION_GROUP = "Configuration";

struct SclCompareOptions {
    /// When set, only this IED and its ConnectedAPs are compared (with the
    /// Header); the rest of a substation file is left out.
    std::string ied;
    /// How many differences are listed at most (the rest is counted).
    std::size_t max_listed = MAX_LISTED_DIFFERENCES;
};

/// The differences from `before` to `after` (added: only in `after`).
/// Throws std::invalid_argument when `options.ied` names an IED that neither
/// document holds.
Difference compare_scl(const scl::Iec61850Config& before, const scl::Iec61850Config& after,
                       const SclCompareOptions& options = {});

}  // namespace kvx::compare
