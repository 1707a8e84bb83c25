#pragma once
// Compares two ".104" configurations: the settings (the device description
// and every element of CONFIG) attribute by attribute, and the signals
// matched by their information object address, each field's change
// reported. A signal found under another address (the same point of the
// device's memory map: kpAddr, kpLen, kpIndex and vType) is reported as
// renumbered; one whose place in the list changed as moved.
#include <string_view>

#include "kvx/compare/difference.hpp"

namespace kvx {
class Iec104Config;
}

namespace kvx::compare {

inline constexpr std::string_view SETTINGS_GROUP = "Settings";
inline constexpr std::string_view SIGNALS_GROUP = "Signals";

/// The differences from `before` to `after` (added: only in `after`).
Difference compare_104(const Iec104Config& before, const Iec104Config& after);

}  // namespace kvx::compare
