#pragma once
// MMS Data values (ISO 9506-2 Data) and type descriptions (TypeSpecification),
// as Read and GetVariableAccessAttributes carry them. Both nest; decoding stops
// at MMS_MAX_NESTING levels, so a hostile message cannot exhaust the stack.
#include <cstdint>
#include <string>
#include <vector>

#include "kvx/mms/ber.hpp"

namespace kvx::mms {

inline constexpr int MMS_MAX_NESTING = 24;

enum class MmsDataKind {
    array,
    structure,
    boolean,
    bit_string,
    integer,
    unsigned_integer,
    floating_point,
    octet_string,
    visible_string,
    generalized_time,
    binary_time,
    bcd,
    boolean_array,
    obj_id,
    mms_string,
    utc_time,
};

struct MmsData {
    MmsDataKind kind = MmsDataKind::structure;
    bool boolean = false;
    std::int64_t integer = 0;           // integer, bcd
    std::uint64_t unsigned_value = 0;   // unsigned
    std::string bytes;                  // strings, bit-string (first octet: unused bits), float, times
    std::vector<MmsData> items;         // array, structure

    static MmsData make_boolean(bool v);
    static MmsData make_unsigned(std::uint64_t v);
    static MmsData make_integer(std::int64_t v);
    static MmsData make_text(MmsDataKind kind, std::string text);  // visible, mms and octet strings
    static MmsData make_structure(std::vector<MmsData> items);
    friend bool operator==(const MmsData&, const MmsData&) = default;
};

/// The bits of a bit-string value: their number and the octets that hold
/// them, most significant bit first as BER sends them, padding bits cleared.
struct BitString {
    std::size_t bits = 0;
    std::string octets;
    bool bit(std::size_t i) const {
        return i < bits && (static_cast<unsigned char>(octets[i / 8]) & (0x80u >> (i % 8))) != 0;
    }
};
/// Throws MmsError when the value is no bit string or declares more padding
/// bits than it holds.
BitString bit_string_of(const MmsData& value);
MmsData make_bit_string(const BitString& bits);

/// One entry of a Read result: a value, or a DataAccessError code.
struct AccessResult {
    bool success = true;
    int error = 0;
    MmsData value;
};

MmsData decode_data(const BerTlv& tlv, int depth = 0);
std::string encode_data(const MmsData& value);
AccessResult decode_access_result(const BerTlv& tlv);
std::string encode_access_result(const AccessResult& result);

struct MmsTypeComponent;

/// A type description. `size` is the width of integers and the length of
/// strings and bit strings, negative for "variable, up to"; `exponent_width`
/// only serves floats. A structure has named components; an array has one
/// unnamed component, its element type, and `element_count`.
struct MmsTypeSpec {
    MmsDataKind kind = MmsDataKind::structure;
    std::int32_t size = 0;
    std::int32_t exponent_width = 0;
    std::uint32_t element_count = 0;
    std::vector<MmsTypeComponent> components;
    friend bool operator==(const MmsTypeSpec&, const MmsTypeSpec&) = default;
};

struct MmsTypeComponent {
    std::string name;
    MmsTypeSpec type;
    friend bool operator==(const MmsTypeComponent&, const MmsTypeComponent&) = default;
};

MmsTypeSpec decode_type_spec(const BerTlv& tlv, int depth = 0);
std::string encode_type_spec(const MmsTypeSpec& type);

}  // namespace kvx::mms
