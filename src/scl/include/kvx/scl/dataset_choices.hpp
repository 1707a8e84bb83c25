#pragma once
// Which datasets a control block may name. A report control block names a
// dataset of its own logical node; a GOOSE control block lives in LLN0 alone
// and so must its dataset: a dataset made in another logical node is never
// offered to GOOSE, and the page says so when LLN0 has none.
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "kvx/scl/dataset_manager.hpp"

namespace kvx::scl {

class Iec61850Config;

/// The datasets a control block may name, and those of its logical device
/// it may not.
struct DatasetChoices {
    /// Names in document order (MMSDIRECT and nameless datasets left out).
    std::vector<std::string> offered;
    /// "LN/name" of the datasets of the same logical device that live in
    /// another logical node: for a GOOSE control, every dataset outside LLN0.
    std::vector<std::string> elsewhere;
};

/// What a control block of `kind` in logical node `ln` may name: a report
/// control block the datasets of its own LN; a GOOSE control block only those
/// of LLN0: in any other LN it is offered none.
DatasetChoices dataset_choices(const Iec61850Config& config, pugi::xml_node ln, ControlBlockKind kind);

}  // namespace kvx::scl
