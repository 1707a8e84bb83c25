#pragma once
// The readable and the JSON form of a difference tree.
//
// Text: one line per node, indented by two blanks per level below its group's
// title; the first sign says what happened:
//   + added   - removed   ~ changed   > moved   # renumbered
// e.g.
//   Configuration
//     ~ IED P1
//       ~ GSEControl gcb1
//         ~ appID: "A1" -> "A2"
//       > FCDA LD0/XCBR1.Pos.stVal [ST]: position 3 -> 1
// Two equal configurations give the empty text.
#include <nlohmann/json.hpp>

#include <string>

#include "kvx/compare/difference.hpp"

namespace kvx::compare {

std::string difference_text(const Difference& difference);
/// The line of one node, without indentation or line end.
std::string node_line(const DiffNode& node);

/// {"equal": bool, "groups": [{"title", "differences": [node...]}], "unlisted": n};
/// a node: {"change", "element"|"attribute"|"text", "key", "old", "new",
/// "from", "to", "children"}, members present where they say something.
nlohmann::ordered_json difference_json(const Difference& difference);

}  // namespace kvx::compare
