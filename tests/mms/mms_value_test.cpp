// Values decoded against their types: hostile encodings each give one clear
// error, a value that misfits spoils only its own leaf, and qualities, times
// and types read as engineers write them.
#include <gtest/gtest.h>

#include "kvx/mms/mms_error.hpp"
#include "kvx/mms/mms_quality.hpp"
#include "kvx/mms/mms_time.hpp"
#include "kvx/mms/mms_value.hpp"
#include "kvx/mms/mms_value_json.hpp"

namespace kvx::mms {
namespace {

// Builds a type without components. For strings a positive size is exact and a negative one a
// maximum: 2 demands two bits, -13 allows up to 13. Floats also need an exponent width, 11 for 64
// bits and 8 otherwise, because type and value are compared on it.
MmsTypeSpec simple(MmsDataKind kind, std::int32_t size = 0) {
    MmsTypeSpec t;
    t.kind = kind;
    t.size = size;
    if (kind == MmsDataKind::floating_point) t.exponent_width = size == 64 ? 11 : 8;
    return t;
}

MmsTypeSpec structure(std::vector<MmsTypeComponent> components) {
    MmsTypeSpec t;
    t.kind = MmsDataKind::structure;
    t.components = std::move(components);
    return t;
}

/// What decoding `hex` as a Data value of `type` reports: each error, from
/// the decoder or from a leaf that does not fit.
std::vector<std::string> problems(const std::string& hex, const MmsTypeSpec& type) {
    std::vector<std::string> found;
    try {
        const std::string bytes = from_hex(hex);
        BerReader reader(bytes, "Data value");
        AccessResult result;
        // Errors surface in two ways. Broken encoding makes decode_data throw, and its text stands
        // alone. A value that decodes but does not fit becomes an invalid leaf, and its text gets
        // the reference in front. The expected messages below show which path a case takes.
        result.value = decode_data(reader.next());
        std::vector<MmsLeaf> leaves;
        append_leaves("LD/LN$ST$Do", type, result, leaves);
        for (const MmsLeaf& leaf : leaves)
            if (leaf.status == LeafStatus::invalid) found.push_back(leaf.ref + ": " + leaf.problem);
    } catch (const MmsError& e) {
        found.push_back(e.what());
    }
    // The whole list is returned, so a caller can require that there is exactly one problem, not
    // just a particular one.
    return found;
}

// Wraps a boolean in structures from the inside out: one level gives a2038301ff, two give
// a205a2038301ff. The content starts at 3 octets and grows by 2 per level, and a single length
// octet holds at most 127, so this works for up to 63 levels.
std::string nested_structures(int levels) {
    std::string inner = "8301ff";
    for (int i = 0; i < levels; ++i) inner = "a2" + to_hex(std::string(1, static_cast<char>(inner.size() / 2))) + inner;
    return inner;
}

TEST(MmsValues, HostileEncodingsEachGiveOneClearError) {
    // The type used for qualities in these cases: a bit string of at most 13 bits.
    const MmsTypeSpec quality = simple(MmsDataKind::bit_string, -13);
    struct Case {
        const char* name;
        std::string hex;
        MmsTypeSpec type;
        const char* error;
    };
    // Reading the octets: 8a0561 announces 5 octets and holds 1. In a bit string the first content
    // octet counts the padding, so 84020700 has 8 - 7 = 1 bit and 840103 has padding but no bits
    // at all. The last octet of a UTC time keeps its accuracy in the low five bits, where 0x19 is
    // 25. The binary time f0000000 is 4026531840 milliseconds, far more than the 86400000 in a
    // day, and 85020100 is the integer 256, which 8 bits cannot hold.
    const std::vector<Case> cases{
        {"length beyond the message", "8a0561", simple(MmsDataKind::visible_string, -255),
         "Malformed Data value: element longer than the data received"},
        {"length of more octets than a length has", "8a8501000000000061", simple(MmsDataKind::visible_string, -255),
         "Malformed Data value: length field too long"},
        {"indefinite length", "a2808301ff0000", structure({{"a", simple(MmsDataKind::boolean)}}),
         "Malformed Data value: indefinite length"},
        {"bit string with more padding than bits", "840103", quality,
         "LD/LN$ST$Do: Malformed Data value: bit string with 3 padding bits but 0 bits in its octets"},
        {"bit string padding past an octet", "84020900", quality,
         "Malformed Data value: bit string with 9 padding bits (at most 7)"},
        {"bit string without its padding octet", "8400", quality,
         "Malformed Data value: bit string without its padding octet"},
        {"bit string longer than its size", "840300ffff", quality,
         "LD/LN$ST$Do: bit string of 16 bits where its type allows at most 13"},
        {"fixed bit string of another size", "84020700", simple(MmsDataKind::bit_string, 2),
         "LD/LN$ST$Do: bit string of 1 bits where its type allows exactly 2"},
        {"time with a reserved accuracy", "91080000000000000019", simple(MmsDataKind::utc_time),
         "LD/LN$ST$Do: UTC time with the reserved time accuracy 25"},
        {"UTC time of seven octets", "910700000000000000", simple(MmsDataKind::utc_time),
         "LD/LN$ST$Do: UTC time of 7 octets (it has 8)"},
        {"binary time with its reserved bits set", "8c04f0000000", simple(MmsDataKind::binary_time, 0),
         "LD/LN$ST$Do: binary time with 4026531840 milliseconds since midnight (reserved bits set or past the end "
         "of the day)"},
        {"nesting past the limit", nested_structures(MMS_MAX_NESTING + 1), structure({}),
         "Data value nested too deeply"},
        {"integer wider than its type", "85020100", simple(MmsDataKind::integer, 8),
         "LD/LN$ST$Do: integer 256 wider than 8 bits"},
        {"integer of nine octets", "8509010000000000000000", simple(MmsDataKind::integer, 64),
         "Malformed INTEGER: bad length"},
        {"negative unsigned", "8601ff", simple(MmsDataKind::unsigned_integer, 32), "Malformed unsigned value: negative"},
        {"float of another format", "870408000000", simple(MmsDataKind::floating_point, 32),
         "LD/LN$ST$Do: float of 4 octets with exponent width 8 (32 or 64 bits are read)"},
        {"visible string longer than its type", "8a0568656c6c6f", simple(MmsDataKind::visible_string, -4),
         "LD/LN$ST$Do: visible string of 5 characters where its type allows at most 4"},
        {"visible string outside ASCII", "8a01c3", simple(MmsDataKind::visible_string, -4),
         "LD/LN$ST$Do: visible string with the octet 195 (only ASCII is visible)"},
        {"MMS string that is not UTF-8", "9001ff", simple(MmsDataKind::mms_string, -255),
         "LD/LN$ST$Do: MMS string that is not UTF-8"},
        {"value of another kind than its type", "8301ff", simple(MmsDataKind::integer, 8),
         "LD/LN$ST$Do: boolean where the type is integer(8)"},
        {"structure of another shape", "a2038301ff",
         structure({{"stVal", simple(MmsDataKind::boolean)}, {"q", quality}}),
         "LD/LN$ST$Do: structure of 1 components where its type has 2"},
        {"array of fewer elements than its type", "a1038301ff",
         [] {
             // An array type has a single component, the type of its elements, and keeps the count
             // apart. Two are demanded here, while a1038301ff holds one boolean.
             MmsTypeSpec t;
             t.kind = MmsDataKind::array;
             t.element_count = 2;
             t.components.push_back({"", simple(MmsDataKind::boolean)});
             return t;
         }(),
         "LD/LN$ST$Do: array of 1 elements where its type has 2"},
        {"unknown kind of value", "9f2000", simple(MmsDataKind::boolean), "Malformed Data value: unknown kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing with a list of one demands the full text and no second error, so a decoder
        // that reports a fault both when decoding and at the leaf would fail.
        EXPECT_EQ(problems(c.hex, c.type), std::vector<std::string>{c.error});
    }
}

TEST(MmsValues, AValueThatMisfitsSpoilsOnlyItsOwnLeaf) {
    const MmsTypeSpec type = structure({{"stVal", simple(MmsDataKind::boolean)},
                                        {"q", simple(MmsDataKind::bit_string, -13)},
                                        {"t", simple(MmsDataKind::utc_time)}});
    // A structure of 16 octets: a boolean true, a bit string claiming 3 padding bits without any
    // bits, and a time of 1 second plus 0x800000 / 2^24 = 0.5 second with accuracy 0x1f,
    // unspecified. The fault sits in the middle, so the time shows that decoding goes on behind
    // it.
    const std::string bytes = from_hex("a2108301ff840103910800000001800000" "1f");
    BerReader reader(bytes, "Data value");
    AccessResult result;
    result.value = decode_data(reader.next());
    std::vector<MmsLeaf> leaves;
    append_leaves("LD/GGIO1$ST$Ind1", type, result, leaves);
    // A damaged component still takes its place in the list, otherwise the leaves after it would
    // move up and be read under the wrong name.
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[0].text(), "true");
    EXPECT_EQ(leaves[1].status, LeafStatus::invalid);
    EXPECT_EQ(leaves[1].text(), "invalid: Malformed Data value: bit string with 3 padding bits but 0 bits in its octets");
    EXPECT_EQ(leaves[2].text(), "1970-01-01T00:00:01.500000Z [accuracy unspecified]");
    // In JSON the fault takes the place of the value as an object with the key "invalid", so it
    // cannot be mistaken for a string the server sent.
    EXPECT_EQ(leaf_json(leaves[1]).dump(),
              R"j({"ref":"LD/GGIO1$ST$Ind1$q","type":"bit-string(-13)","value":{"invalid":"Malformed Data value: bit string with 3 padding bits but 0 bits in its octets"}})j");
}

TEST(MmsValues, QualityReadsAsValidityAndFlags) {
    struct Case {
        const char* hex;  // the 13 bits in two octets
        const char* text;
    };
    // Bits count from the most significant end. The first two are the validity: 01 invalid, 11
    // questionable, 10 reserved. 4240 has bits 1, 6 and 9 set, which gives invalid, failure and
    // inaccurate. The last three of the 16 bits are padding and stay zero, as encoding the quality
    // again has to give the same octets.
    const std::vector<Case> cases{
        {"0000", "good"},
        {"4000", "invalid"},
        {"c000", "questionable"},
        {"8000", "reserved"},
        {"4240", "invalid (failure, inaccurate)"},
        {"c100", "questionable (oldData)"},
        {"0038", "good (substituted, test, operatorBlocked)"},
        {"3f00", "good (overflow, outOfRange, badReference, oscillatory, failure, oldData)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        BitString bits{13, from_hex(c.hex)};
        const Quality q = decode_quality(bits);
        EXPECT_EQ(q.text(), c.text);
        EXPECT_EQ(to_hex(encode_quality(q).octets), c.hex);
        // The leaf gets only a type and a value, no reference, so its text has to come out as a
        // quality without help from a name such as "q".
        MmsLeaf leaf;
        leaf.type = simple(MmsDataKind::bit_string, -13);
        leaf.value = make_bit_string(bits);
        EXPECT_EQ(leaf.text(), c.text);
    }
}

TEST(MmsValues, TimesReadInUtcWithTheirQuality) {
    struct Case {
        const char* hex;
        const char* iso;
        const char* quality;
    };
    // Four octets of seconds, three of fraction, one of quality. In ffffffffffffff3f the fraction
    // is just below 1 and is cut to .999999, since rounding would show the next second. The
    // quality 0xd8 splits into 0x80 leap seconds known, 0x40 clock failure and 0x18 = 24 bits of
    // accuracy, and 0x20 in 0x3f marks a clock that is not synchronized.
    const std::vector<Case> cases{
        {"0000000000000000", "1970-01-01T00:00:00.000000Z", "accuracy 0 bits"},
        {"67a1b2c38000000a", "2025-02-04T06:25:07.500000Z", "accuracy 10 bits"},
        {"ffffffffffffff3f", "2106-02-07T06:28:15.999999Z", "clock not synchronized, accuracy unspecified"},
        {"00000e10000001d8", "1970-01-01T01:00:00.000000Z", "clock failure, leap seconds known, accuracy 24 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const UtcTime t = decode_utc_time(from_hex(c.hex));
        EXPECT_EQ(t.iso(), c.iso);
        EXPECT_EQ(t.quality_text(), c.quality);
        // The fraction must be kept finer than the printed microseconds: from .999999 alone,
        // ffffff could not be restored.
        EXPECT_EQ(to_hex(encode_utc_time(t)), c.hex);
    }
    // 0x05265bff is 86399999, the last millisecond of a day, and 0x2000 is 8192 days counted from
    // 1984-01-01.
    EXPECT_EQ(decode_binary_time(from_hex("05265bff2000")).iso(), "2006-06-06T23:59:59.999Z");
    // The four-octet form carries no day, so only a time of day is printed.
    EXPECT_EQ(decode_binary_time(from_hex("00000001")).iso(), "00:00:00.001");
}

TEST(MmsValues, TypesAndValuesAsTextAndJson) {
    MmsTypeSpec curve;
    curve.kind = MmsDataKind::array;
    curve.element_count = 2;
    curve.components.push_back(
        {"", structure({{"xVal", simple(MmsDataKind::floating_point, 32)}, {"yVal", simple(MmsDataKind::floating_point, 32)}})});
    EXPECT_EQ(type_text(curve), "array(2) of structure{xVal: float(32,8), yVal: float(32,8)}");
    // For a binary time the size is not a length: 1 selects the form of six octets, with the day.
    EXPECT_EQ(type_text(simple(MmsDataKind::binary_time, 1)), "binary-time(6)");
    EXPECT_EQ(type_text(simple(MmsDataKind::mms_string, -255)), "mms-string(-255)");

    MmsData array;
    array.kind = MmsDataKind::array;
    // Values picked for their printing: 0.1f has no exact binary form, -0.0f must keep its sign
    // and 1e-7f needs an exponent.
    array.items = {MmsData::make_structure({make_float32(0.1f), make_float32(2.0f)}),
                   MmsData::make_structure({make_float32(-0.0f), make_float32(1e-7f)})};
    check_value(array, curve);
    // Nine significant digits are enough to get the same 32-bit float back, hence 0.100000001.
    // JSON writes the negative zero as -0.0, whereas the leaf text below has -0.
    EXPECT_EQ(value_json(array, curve).dump(), R"j([{"xVal":0.100000001,"yVal":2},{"xVal":-0.0,"yVal":1.00000001e-07}])j");
    MmsLeaf leaf;
    leaf.ref = "LD/PTOC1$SP$TmACrv$crvPts";
    leaf.type = curve;
    leaf.value = array;
    EXPECT_EQ(leaf.text(), "[{xVal: 0.100000001, yVal: 2}, {xVal: -0, yVal: 1.00000001e-07}]");
    // The same 0.1 as a 64-bit float prints short, so the digits depend on the width of the value.
    EXPECT_EQ(value_json(make_float64(0.1), simple(MmsDataKind::floating_point, 64)).dump(), "0.1");
    // Octet strings become lower-case hexadecimal digits, because arbitrary octets such as 0xab
    // alone are not valid UTF-8 and could not stand in a JSON string.
    EXPECT_EQ(value_json(MmsData::make_text(MmsDataKind::octet_string, std::string("\x01\xab", 2)),
                         simple(MmsDataKind::octet_string, -64)).dump(),
              R"("01ab")");
}

}  // namespace
}  // namespace kvx::mms
