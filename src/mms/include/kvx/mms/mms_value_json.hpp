#pragma once
// The JSON form of value leaves, one object {"ref", "type", "value"} per
// leaf, in the value encodings other IEC 61850 tools write, so that a read
// of ours compares with theirs: numbers as numbers (floats with 9 or 17
// significant digits, so they read back to the same float), bit strings as
// {"bits", "hex"}, octet strings as hex, UTC times as {"hex", "iso"}, arrays
// as lists, structure elements as objects, a DataAccessError as {"error"}.
// A value that did not fit its type reads {"invalid": why}.
#include <vector>

#include <nlohmann/json.hpp>

#include "kvx/mms/mms_value.hpp"

namespace kvx::mms {

nlohmann::ordered_json value_json(const MmsData& value, const MmsTypeSpec& type);
nlohmann::ordered_json leaf_json(const MmsLeaf& leaf);
nlohmann::ordered_json leaves_json(const std::vector<MmsLeaf>& leaves);

}  // namespace kvx::mms
