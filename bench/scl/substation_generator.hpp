#pragma once
// A synthetic multi-vendor substation SCD: N relays, each with about ten
// logical devices and 150 logical nodes, datasets, report and GOOSE control
// blocks, GOOSE subscriptions (Inputs/ExtRef) to its neighbours, a ConnectedAP
// with GSE addresses, and data type templates of its own (ids prefixed with
// the IED name, as when files of several vendors are merged).
#include <cstddef>
#include <string>

namespace kvx::bench {

struct SubstationSpec {
    std::size_t ied_count = 10;
    std::size_t ldevices_per_ied = 10;
    std::size_t lns_per_ldevice = 15;
};

std::string generate_substation(const SubstationSpec& spec);

/// Bytes of one generated IED (with its templates and communication part),
/// to pick `ied_count` for a target file size.
std::size_t bytes_per_ied(const SubstationSpec& spec);

}  // namespace kvx::bench
