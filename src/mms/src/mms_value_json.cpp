/*
 * Converts leaves and their values to JSON. A leaf becomes an object with its reference, type text
 * and value, where the value's shape depends on the leaf's status. Values are walked recursively
 * along with their type, which supplies the component names. They should have passed check_value
 * first, since the float and UTC time readers throw on malformed octets.
 */
#include "kvx/mms/mms_value_json.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kvx/mms/mms_time.hpp"

namespace kvx::mms {

namespace {

using nlohmann::ordered_json;

/// A float as the number its shortest faithful decimal text reads: integral
/// values as integers ("0", not "0.0"), others through %.9g (32-bit) or
/// %.17g (64-bit), which JSON writes back with the same digits.
ordered_json float_json(double v, bool wide) {
    // JSON has no number for NaN or the infinities, so they become strings; this also keeps them
    // from the integer cast below.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Below 1e15 a whole double converts to an integer exactly. Negative zero is left out because
    // an integer would lose its sign.
    if (v == std::trunc(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v)))
        return static_cast<std::int64_t>(v);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, wide ? "%.17g" : "%.9g", v);
    // Reading the short text back makes a 32-bit 0.1 appear as 0.100000001 instead of
    // 0.10000000149011612.
    return std::strtod(buffer, nullptr);
}

ordered_json value_at(const MmsData& v, const MmsTypeSpec& t, int depth) {
    if (depth > MMS_MAX_NESTING) return nullptr;
    switch (v.kind) {
        case MmsDataKind::boolean: return v.boolean;
        case MmsDataKind::integer:
        case MmsDataKind::bcd: return v.integer;
        case MmsDataKind::unsigned_integer: return v.unsigned_value;
        case MmsDataKind::floating_point: return float_json(float_value(v), v.bytes.size() > 5);
        case MmsDataKind::bit_string:
        case MmsDataKind::boolean_array: {
            const BitString b = bit_string_of(v);
            // The bit count is needed because hex shows whole octets: 13 bits fill four hex
            // digits.
            return ordered_json{{"bits", b.bits}, {"hex", to_hex(b.octets)}};
        }
        case MmsDataKind::visible_string:
        case MmsDataKind::mms_string: return v.bytes;
        case MmsDataKind::utc_time:
            // The hex keeps what the ISO text drops: the quality octet and the full fraction.
            return ordered_json{{"hex", to_hex(v.bytes)}, {"iso", decode_utc_time(v.bytes).iso()}};
        case MmsDataKind::array: {
            ordered_json list = ordered_json::array();
            const MmsTypeSpec element = t.components.empty() ? MmsTypeSpec{} : t.components.front().type;
            for (const MmsData& item : v.items) list.push_back(value_at(item, element, depth + 1));
            return list;
        }
        case MmsDataKind::structure: {
            ordered_json object = ordered_json::object();
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                // Items beyond the type's components take their index as key.
                const bool named = i < t.components.size();
                object[named ? t.components[i].name : std::to_string(i)] =
                    value_at(v.items[i], named ? t.components[i].type : MmsTypeSpec{}, depth + 1);
            }
            return object;
        }
        // Binary time also lands here as hex, unlike in the text form.
        default: return to_hex(v.bytes);
    }
}

}  // namespace

ordered_json value_json(const MmsData& value, const MmsTypeSpec& type) { return value_at(value, type, 0); }

ordered_json leaf_json(const MmsLeaf& leaf) {
    ordered_json value;
    switch (leaf.status) {
        case LeafStatus::value: value = value_json(leaf.value, leaf.type); break;
        case LeafStatus::access_error: value = ordered_json{{"error", leaf.access_error}}; break;
        // The value stays null.
        case LeafStatus::no_result: break;
        case LeafStatus::invalid: value = ordered_json{{"invalid", leaf.problem}}; break;
    }
    return ordered_json{{"ref", leaf.ref}, {"type", leaf.type_text()}, {"value", std::move(value)}};
}

ordered_json leaves_json(const std::vector<MmsLeaf>& leaves) {
    // Starting from an array makes an empty list "[]" instead of null.
    ordered_json list = ordered_json::array();
    for (const MmsLeaf& leaf : leaves) list.push_back(leaf_json(leaf));
    return list;
}

}  // namespace kvx::mms
