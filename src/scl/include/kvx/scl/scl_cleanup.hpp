#pragma once
// In-place removals on a live document: inputs and external references,
// external IEDs and their ConnectedAPs, and the Communication parts they leave
// empty.
#include <string>

namespace kvx::scl {

class Iec61850Config;

class SclCleanup {
public:
    explicit SclCleanup(Iec61850Config& config) : config_(config) {}

    /// Every Inputs element with its ExtRefs; LN parents are re-sorted.
    void remove_all_inputs();
    /// Every ExtRef, then every Inputs left without element children.
    void remove_all_extrefs();
    /// Every top-level IED whose name differs from `local_name`.
    void remove_external_ieds(const std::string& local_name);
    /// Every ConnectedAP whose iedName differs from `local_name`.
    void remove_external_connected_aps(const std::string& local_name);
    /// SubNetworks without children, then the top-level Communication when it
    /// is left without children.
    void remove_empty_communication();

private:
    Iec61850Config& config_;
};

}  // namespace kvx::scl
