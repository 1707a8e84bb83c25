/*
 * Checks MMS data against its type, splits it into named leaves and prints leaves and types as
 * text. An access result enters through append_leaves, which walks type and value together down to
 * parts that are not matching structures. Each such part is checked before it is stored, and a
 * misfit becomes an invalid leaf with the reason, so one bad part does not lose its neighbours.
 * Printing relies on that check, since the float and time decoders throw on malformed octets.
 */
#include "kvx/mms/mms_value.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kvx/core/text_codec.hpp"
#include "kvx/mms/mms_error.hpp"
#include "kvx/mms/mms_quality.hpp"
#include "kvx/mms/mms_time.hpp"

namespace kvx::mms {

namespace {

// Has to match the length encode_quality writes: two validity bits and eleven flags.
constexpr std::size_t QUALITY_BITS = 13;

std::string size_text(std::int32_t size) { return "(" + std::to_string(size) + ")"; }

// Being noreturn, it can end a function that returns a value, as in float_value.
[[noreturn]] void misfit(const std::string& why) { throw MmsError(why); }

/// A length against a size: fixed when positive, "up to" when negative.
void check_length(std::size_t length, std::int32_t size, const char* what, const char* unit) {
    // Size 0 sets no limit.
    if (size == 0) return;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart.
    const auto limit = static_cast<std::size_t>(size < 0 ? -static_cast<std::int64_t>(size) : size);
    // A size of 35 accepts only length 35, while -35 accepts 0 to 35.
    if (size > 0 ? length == limit : length <= limit) return;
    misfit(std::string(what) + " of " + std::to_string(length) + " " + unit + " where its type allows " +
           (size > 0 ? "exactly " : "at most ") + std::to_string(limit));
}

void check_signed_width(std::int64_t v, std::int32_t bits) {
    // Widths outside 1 to 63 are not checked; the shifts below are undefined for a 64-bit operand
    // at 64 or more.
    if (bits <= 0 || bits >= 64) return;
    // For 8 bits max is 127, and the lower bound -max - 1 is -128.
    const std::int64_t max = (std::int64_t{1} << (bits - 1)) - 1;
    if (v > max || v < -max - 1) misfit("integer " + std::to_string(v) + " wider than " + std::to_string(bits) + " bits");
}

void check_unsigned_width(std::uint64_t v, std::int32_t bits) {
    if (bits <= 0 || bits >= 64) return;
    // Any bit left after the shift is beyond the width: with 8 bits, 255 leaves 0 and 256 leaves
    // 1.
    if (v >> bits) misfit("unsigned " + std::to_string(v) + " wider than " + std::to_string(bits) + " bits");
}

// Counts characters, not octets, so a two-octet letter counts once. The loop relies on
// next_code_point to move pos forward, and text that does not decode throws.
std::size_t code_points(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) {
        char32_t cp = 0;
        if (!next_code_point(text, pos, cp)) misfit("MMS string that is not UTF-8");
    }
    return n;
}

void check_depth(int depth) {
    // The top level is depth 0, and a value exactly at the limit still passes.
    if (depth > MMS_MAX_NESTING) misfit("value nested too deeply");
}

void check_value_at(const MmsData& v, const MmsTypeSpec& t, int depth) {
    check_depth(depth);
    const bool same_kind = v.kind == t.kind;
    // Comes first, so the cases below can choose by the type's kind and read the matching field of
    // the value.
    if (!same_kind) misfit(std::string(kind_name(v.kind)) + " where the type is " + type_text(t));
    switch (t.kind) {
        case MmsDataKind::structure:
            if (v.items.size() != t.components.size())
                misfit("structure of " + std::to_string(v.items.size()) + " components where its type has " +
                       std::to_string(t.components.size()));
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                // Catching at each level puts the component name before the message, so a deep
                // misfit reads like a path: "a: b: integer 300 wider than 8 bits".
                try {
                    check_value_at(v.items[i], t.components[i].type, depth + 1);
                } catch (const MmsError& e) {
                    misfit(t.components[i].name + ": " + e.what());
                }
            }
            break;
        case MmsDataKind::array:
            if (v.items.size() != t.element_count)
                misfit("array of " + std::to_string(v.items.size()) + " elements where its type has " +
                       std::to_string(t.element_count));
            // An array type keeps its element type as its first component. The test precedes
            // front(), which is undefined on an empty vector, and applies to empty arrays too.
            if (t.components.empty()) misfit("array type without an element type");
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                try {
                    check_value_at(v.items[i], t.components.front().type, depth + 1);
                } catch (const MmsError& e) {
                    misfit("element " + std::to_string(i) + ": " + e.what());
                }
            }
            break;
        case MmsDataKind::integer: check_signed_width(v.integer, t.size); break;
        case MmsDataKind::unsigned_integer: check_unsigned_width(v.unsigned_value, t.size); break;
        // Called only for its exception: the octets have to form a 32-bit or 64-bit float. The
        // type's size is not compared.
        case MmsDataKind::floating_point: (void)float_value(v); break;
        case MmsDataKind::bit_string: check_length(bit_string_of(v).bits, t.size, "bit string", "bits"); break;
        case MmsDataKind::boolean_array: check_length(bit_string_of(v).bits, t.size, "boolean array", "bits"); break;
        case MmsDataKind::octet_string: check_length(v.bytes.size(), t.size, "octet string", "octets"); break;
        // Octets above 0x7E are refused, 0x7F included. The cast matters where char is signed,
        // since high octets would otherwise compare as negative.
        case MmsDataKind::visible_string:
            for (char c : v.bytes)
                if (static_cast<unsigned char>(c) > 0x7E)
                    misfit("visible string with the octet " + std::to_string(static_cast<unsigned char>(c)) +
                           " (only ASCII is visible)");
            check_length(v.bytes.size(), t.size, "visible string", "characters");
            break;
        // The limit applies to characters, so the octets may be more than the size.
        case MmsDataKind::mms_string: check_length(code_points(v.bytes), t.size, "MMS string", "characters"); break;
        case MmsDataKind::utc_time: (void)decode_utc_time(v.bytes); break;
        case MmsDataKind::binary_time: {
            const BinaryTime time = decode_binary_time(v.bytes);
            // For binary time the size says only whether there is a date: nonzero requires the
            // six-octet form, zero the four-octet one.
            if (time.has_date != (t.size != 0))
                misfit(std::string("binary time ") + (time.has_date ? "with" : "without") + " a date where its type " +
                       (t.size != 0 ? "has" : "has none"));
            break;
        }
        // Boolean, BCD, generalized time and object identifier need only the matching kind.
        default: break;
    }
}

// Descends while type and value are structures with the same number of components, adding "$" and
// the name to the reference: "LD/LN$ST" with component "Pos" becomes "LD/LN$ST$Pos". Anything
// else, arrays included, becomes one leaf. A structure with no components adds none. Past the
// nesting limit it stops descending, and the check then turns that part into an invalid leaf.
void flatten(const std::string& ref, const MmsTypeSpec& type, const MmsData& value, int depth,
             std::vector<MmsLeaf>& out) {
    if (type.kind == MmsDataKind::structure && value.kind == MmsDataKind::structure &&
        value.items.size() == type.components.size() && depth <= MMS_MAX_NESTING) {
        for (std::size_t i = 0; i < type.components.size(); ++i)
            flatten(ref + "$" + type.components[i].name, type.components[i].type, value.items[i], depth + 1, out);
        return;
    }
    MmsLeaf leaf;
    leaf.ref = ref;
    leaf.type = type;
    try {
        // Passing the current depth on keeps one nesting count across both recursions. The value
        // is copied only if the check passes, so an invalid leaf carries a problem and no data.
        check_value_at(value, type, depth);
        leaf.value = value;
    } catch (const MmsError& e) {
        leaf.status = LeafStatus::invalid;
        leaf.problem = e.what();
    }
    out.push_back(std::move(leaf));
}

std::string number_text(double v, bool wide) {
    char buffer[40];
    // Nine significant digits identify a 32-bit float and seventeen a 64-bit one, so reading the
    // text back gives the same value. A 32-bit 0.1 prints as 0.100000001.
    std::snprintf(buffer, sizeof buffer, wide ? "%.17g" : "%.9g", v);
    return buffer;
}

// The value chooses the format, and the type serves only to name components. Expects a value that
// passed check_value_at, because the float and time readers throw on wrong lengths.
std::string value_text(const MmsData& v, const MmsTypeSpec& t, int depth) {
    if (depth > MMS_MAX_NESTING) return "...";
    switch (v.kind) {
        case MmsDataKind::boolean: return v.boolean ? "true" : "false";
        case MmsDataKind::integer:
        case MmsDataKind::bcd: return std::to_string(v.integer);
        case MmsDataKind::unsigned_integer: return std::to_string(v.unsigned_value);
        // The octets include one for the exponent width, so a 32-bit float has 5 and a 64-bit one
        // 9.
        case MmsDataKind::floating_point: return number_text(float_value(v), v.bytes.size() > 5);
        case MmsDataKind::bit_string:
        case MmsDataKind::boolean_array: {
            const BitString b = bit_string_of(v);
            std::string bits;
            for (std::size_t i = 0; i < b.bits; ++i) bits += b.bit(i) ? '1' : '0';
            return bits;
        }
        case MmsDataKind::visible_string:
        case MmsDataKind::mms_string: return v.bytes;
        case MmsDataKind::utc_time: {
            const UtcTime time = decode_utc_time(v.bytes);
            const std::string quality = time.quality_text();
            return time.iso() + " [" + quality + "]";
        }
        case MmsDataKind::binary_time: return decode_binary_time(v.bytes).iso();
        case MmsDataKind::array:
        case MmsDataKind::structure: {
            std::string text = v.kind == MmsDataKind::array ? "[" : "{";
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                // Stays null when the type does not describe the item; the item is then printed
                // without a name, under an empty type. A described structure reads like "{a: 1, b:
                // true}".
                const MmsTypeSpec* item_type = nullptr;
                if (t.kind == MmsDataKind::array && !t.components.empty()) item_type = &t.components.front().type;
                if (t.kind == MmsDataKind::structure && i < t.components.size()) item_type = &t.components[i].type;
                if (i) text += ", ";
                if (t.kind == MmsDataKind::structure && item_type) text += t.components[i].name + ": ";
                text += value_text(v.items[i], item_type ? *item_type : MmsTypeSpec{}, depth + 1);
            }
            return text + (v.kind == MmsDataKind::array ? "]" : "}");
        }
        // Octet strings, generalized times and object identifiers are shown as hex.
        default: return to_hex(v.bytes);
    }
}

}  // namespace

const char* kind_name(MmsDataKind kind) {
    switch (kind) {
        case MmsDataKind::array: return "array";
        case MmsDataKind::structure: return "structure";
        case MmsDataKind::boolean: return "boolean";
        case MmsDataKind::bit_string: return "bit-string";
        case MmsDataKind::integer: return "integer";
        case MmsDataKind::unsigned_integer: return "unsigned";
        case MmsDataKind::floating_point: return "float";
        case MmsDataKind::octet_string: return "octet-string";
        case MmsDataKind::visible_string: return "visible-string";
        case MmsDataKind::generalized_time: return "generalized-time";
        case MmsDataKind::binary_time: return "binary-time";
        case MmsDataKind::bcd: return "bcd";
        case MmsDataKind::boolean_array: return "boolean-array";
        case MmsDataKind::obj_id: return "object-identifier";
        case MmsDataKind::mms_string: return "mms-string";
        case MmsDataKind::utc_time: return "utc-time";
    }
    return "";
}

std::string type_text(const MmsTypeSpec& t) {
    // Iterative over arrays of arrays; structures recurse, bounded by the
    // nesting the type decoder allows.
    const std::string name = kind_name(t.kind);
    switch (t.kind) {
        case MmsDataKind::boolean:
        case MmsDataKind::utc_time:
        case MmsDataKind::generalized_time:
        case MmsDataKind::obj_id: return name;
        case MmsDataKind::floating_point:
            return name + "(" + std::to_string(t.size) + "," + std::to_string(t.exponent_width) + ")";
        // Shows the octet count the nonzero or zero size stands for, not the size itself.
        case MmsDataKind::binary_time: return name + (t.size != 0 ? "(6)" : "(4)");
        case MmsDataKind::array:
            // Gives for example "array(3) of integer(8)"; the question mark stands in for an
            // absent element type.
            return name + "(" + std::to_string(t.element_count) + ") of " +
                   (t.components.empty() ? std::string("?") : type_text(t.components.front().type));
        case MmsDataKind::structure: {
            std::string text = name + "{";
            for (std::size_t i = 0; i < t.components.size(); ++i)
                text += (i ? ", " : "") + t.components[i].name + ": " + type_text(t.components[i].type);
            return text + "}";
        }
        // The size keeps its sign, so "visible-string(-255)" means up to 255 characters.
        default: return name + size_text(t.size);
    }
}

// Returns quietly when the value fits and throws MmsError with the path to the first misfit
// otherwise.
void check_value(const MmsData& value, const MmsTypeSpec& type) { check_value_at(value, type, 0); }

void append_leaves(const std::string& ref, const MmsTypeSpec& type, const AccessResult& result,
                   std::vector<MmsLeaf>& out) {
    // A failed access has no value to walk, so it gives one leaf with the error code, whatever the
    // type. New leaves go after those already in out.
    if (!result.success) {
        MmsLeaf leaf;
        leaf.ref = ref;
        leaf.status = LeafStatus::access_error;
        leaf.access_error = result.error;
        out.push_back(std::move(leaf));
        return;
    }
    flatten(ref, type, result.value, 0, out);
}

MmsLeaf no_result_leaf(const std::string& ref) {
    MmsLeaf leaf;
    leaf.ref = ref;
    leaf.status = LeafStatus::no_result;
    return leaf;
}

double float_value(const MmsData& v) {
    if (v.kind != MmsDataKind::floating_point) misfit("not a float");
    const std::string& b = v.bytes;
    // Reads n octets, most significant first, starting after the exponent-width octet.
    auto bits_of = [&](std::size_t n) {
        std::uint64_t bits = 0;
        for (std::size_t i = 1; i <= n; ++i) bits = bits << 8 | static_cast<std::uint8_t>(b[i]);
        return bits;
    };
    // The width octet has to agree with the length: 8 with 5 octets, 11 with 9. So 08 3F 80 00 00
    // is 1.0. Widening a float to double loses nothing.
    if (b.size() == 5 && b[0] == 8) return std::bit_cast<float>(static_cast<std::uint32_t>(bits_of(4)));
    if (b.size() == 9 && b[0] == 11) return std::bit_cast<double>(bits_of(8));
    misfit("float of " + std::to_string(b.size()) + " octets" +
           (b.empty() ? std::string() : " with exponent width " + std::to_string(static_cast<std::uint8_t>(b[0]))) +
           " (32 or 64 bits are read)");
}

// Builds the layout float_value reads: the exponent width, then the IEEE 754 bits from the highest
// octet down.
MmsData make_float32(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    std::string bytes(1, '\x08');
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(bits >> shift);
    return MmsData::make_text(MmsDataKind::floating_point, bytes);
}

MmsData make_float64(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Exponent width 11, followed by eight octets, nine in total.
    std::string bytes(1, '\x0b');
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(bits >> shift);
    return MmsData::make_text(MmsDataKind::floating_point, bytes);
}

std::string MmsLeaf::type_text() const {
    switch (status) {
        case LeafStatus::access_error: return "data-access-error";
        case LeafStatus::no_result: return "no-access-result";
        // An invalid leaf also shows its declared type. The namespace is needed because the member
        // hides the free function of the same name.
        default: return mms::type_text(type);
    }
}

bool MmsLeaf::is_quality() const {
    constexpr auto bits = static_cast<std::int32_t>(QUALITY_BITS);
    // Accepts both a fixed 13 bits and "up to 13", which has a negative size. Any bit string
    // declared so is taken for a quality, whatever its name.
    return status == LeafStatus::value && value.kind == MmsDataKind::bit_string &&
           (type.size == bits || type.size == -bits);
}

std::string MmsLeaf::text() const {
    switch (status) {
        case LeafStatus::access_error: return "error: " + data_access_error_text(access_error);
        case LeafStatus::no_result: return "no result";
        case LeafStatus::invalid: return "invalid: " + problem;
        case LeafStatus::value: break;
    }
    // Comes before the general text, which would print the bits as zeros and ones. A quality
    // inside an array does not pass here and keeps that form.
    if (is_quality()) return decode_quality(bit_string_of(value)).text();
    return value_text(value, type, 0);
}

bool operator==(const MmsLeaf& a, const MmsLeaf& b) {
    return a.ref == b.ref && a.status == b.status && a.type == b.type && a.value == b.value &&
           a.access_error == b.access_error && a.problem == b.problem;
}

}  // namespace kvx::mms
