#pragma once
// Expands the local IED into the signal tree: IED, LDevices, LNs (LN0 first),
// DOs, then SDOs/DAs/BDAs depth-first in template order. That order is the
// signal order used to sort dataset members.
#include <vector>

#include "kvx/scl/signal_item.hpp"

namespace kvx::scl {

class Iec61850Config;

class SignalTreeBuilder {
public:
    explicit SignalTreeBuilder(const Iec61850Config& config) : config_(config) {}

    /// One "ied" item for the local IED, or empty without IED. Built afresh on
    /// every call from the current document (types through the document's
    /// kept index).
    std::vector<SignalItem> get_signal_tree() const;

private:
    const Iec61850Config& config_;
};

}  // namespace kvx::scl
