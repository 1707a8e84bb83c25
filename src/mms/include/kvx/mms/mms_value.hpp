#pragma once
// The values a server's data objects hold, as typed leaf records: a Read
// result is checked against the type the server gave for the object
// (GetVariableAccessAttributes; a Read response carries no names) and split
// into its leaves, the components that are not structures, each with its MMS
// name "LD/LN$FC$DO$DA...". An array is one leaf.
//
// A value that does not fit its type (a bit string with more bits than its
// size, a time with reserved bits, a string longer than allowed, a structure
// of another shape) becomes one leaf that says what is wrong with it; the
// leaves beside it keep their values.
#include <string>
#include <vector>

#include "kvx/mms/mms_data.hpp"

namespace kvx::mms {

enum class LeafStatus {
    value,         // a value that fits its type
    access_error,  // the server answered with a DataAccessError
    no_result,     // the Read response held no result at all
    invalid,       // the value does not fit its type: `problem` says why
};

struct MmsLeaf {
    std::string ref;
    LeafStatus status = LeafStatus::value;
    MmsTypeSpec type;  // value and invalid leaves
    MmsData value;     // value leaves
    int access_error = 0;
    std::string problem;

    /// The type as text: "integer(8)", "array(96) of utc-time",
    /// "data-access-error", "no-access-result".
    std::string type_text() const;
    /// The value as engineers read it: "true", "0.25", "good (oldData)",
    /// "2026-12-18T07:09:50.123456Z", "object-non-existent", ...
    std::string text() const;
    /// A 13-bit quality ("q"), shown by validity and flags.
    bool is_quality() const;
    friend bool operator==(const MmsLeaf& a, const MmsLeaf& b);
};

/// "boolean", "integer(8)", "float(32,8)", "bit-string(-13)", "utc-time",
/// "array(n) of <element>", "structure{name: type, ...}". A negative size is
/// a variable length up to its absolute value.
std::string type_text(const MmsTypeSpec& type);
/// The name of a kind as the type text writes it ("bit-string").
const char* kind_name(MmsDataKind kind);

/// Throws MmsError saying how `value` does not fit `type`.
void check_value(const MmsData& value, const MmsTypeSpec& type);

/// Appends the leaves of one Read result for the object `ref` of type `type`.
void append_leaves(const std::string& ref, const MmsTypeSpec& type, const AccessResult& result,
                   std::vector<MmsLeaf>& out);
/// The leaf of an object whose Read brought no result at all.
MmsLeaf no_result_leaf(const std::string& ref);

/// The number a float value holds (IEEE 754 of 32 or 64 bits, MMS form with
/// its exponent-width octet first). Throws MmsError for other forms.
double float_value(const MmsData& value);
MmsData make_float32(float value);
MmsData make_float64(double value);

}  // namespace kvx::mms
