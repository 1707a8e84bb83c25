/*
 * Converts MMS values, type descriptions and access results between BER elements and the program's
 * own structures. Decoding and encoding share one table that links each kind to its context tag
 * number, so both directions agree. Arrays and structures are handled by recursion, and decoding
 * limits the depth because the nesting comes from the received message. Malformed input is
 * reported as an MmsError. Bit strings keep their wire form inside a value, and two helpers
 * convert them to and from a plain bit count with octets.
 */
#include "kvx/mms/mms_data.hpp"

#include <array>

#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {

namespace {

// Context tag numbers of the Data and TypeSpecification choices, per kind.
constexpr std::array<std::uint32_t, 16> DATA_TAGS{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// The kind is used directly as index, so the enumerators must stay in the order of the table.
// Index 7 gives tag 9, as the table has no 8.
std::uint32_t tag_of(MmsDataKind kind) { return DATA_TAGS[static_cast<std::size_t>(kind)]; }

// The reverse search of tag_of(): tag 9 is found at index 7. Numbers missing from the table, such
// as 0 and 8, are rejected.
MmsDataKind kind_of_tag(std::uint32_t number, const char* what) {
    for (std::size_t i = 0; i < DATA_TAGS.size(); ++i)
        if (DATA_TAGS[i] == number) return static_cast<MmsDataKind>(i);
    throw MmsError(std::string("Malformed ") + what + ": unknown kind");
}

// A depth equal to the limit is still accepted. The callers pass depth + 1 for each level, which
// bounds the recursion.
void check_depth(int depth, const char* what) {
    if (depth > MMS_MAX_NESTING) throw MmsError(std::string(what) + " nested too deeply");
}

constexpr BerTag TYPE_NAME = ber_context_c(0);

}  // namespace

// Like the other factories, sets the kind together with the one field that encode_data() reads for
// it; the remaining fields have no effect on the encoding.
MmsData MmsData::make_boolean(bool v) {
    MmsData d;
    d.kind = MmsDataKind::boolean;
    d.boolean = v;
    return d;
}

MmsData MmsData::make_unsigned(std::uint64_t v) {
    MmsData d;
    d.kind = MmsDataKind::unsigned_integer;
    d.unsigned_value = v;
    return d;
}

MmsData MmsData::make_integer(std::int64_t v) {
    MmsData d;
    d.kind = MmsDataKind::integer;
    d.integer = v;
    return d;
}

// The text goes out unchanged as the content of the element, so it must already be in wire form
// for the given kind. For a bit string that means the padding octet comes first.
MmsData MmsData::make_text(MmsDataKind kind, std::string text) {
    MmsData d;
    d.kind = kind;
    d.bytes = std::move(text);
    return d;
}

MmsData MmsData::make_structure(std::vector<MmsData> items) {
    MmsData d;
    d.kind = MmsDataKind::structure;
    d.items = std::move(items);
    return d;
}

MmsData decode_data(const BerTlv& tlv, int depth) {
    check_depth(depth, "Data value");
    // The two top bits of the tag hold its class, and 0x80 is the context class. Without this test
    // a universal tag with a matching number would be taken for a value.
    if ((tlv.tag.head & 0xC0) != 0x80) throw MmsError("Malformed Data value: not a context tag");
    MmsData d;
    d.kind = kind_of_tag(tlv.tag.number, "Data value");
    const bool constructed_kind = d.kind == MmsDataKind::array || d.kind == MmsDataKind::structure;
    // Arrays and structures must be marked as constructed and all other kinds as primitive; a
    // mismatch would have content octets read as elements or the reverse.
    if (tlv.tag.constructed() != constructed_kind) throw MmsError("Malformed Data value: wrong form");
    switch (d.kind) {
        case MmsDataKind::array:
        case MmsDataKind::structure: {
            // Reads elements until the content is used up, so empty content gives a value without
            // items.
            BerReader items(tlv.value, "Data value");
            while (!items.at_end()) d.items.push_back(decode_data(items.next(), depth + 1));
            break;
        }
        case MmsDataKind::boolean: d.boolean = ber_to_boolean(tlv); break;
        case MmsDataKind::integer:
        case MmsDataKind::bcd: d.integer = ber_to_integer(tlv); break;
        case MmsDataKind::unsigned_integer: d.unsigned_value = ber_to_unsigned(tlv); break;
        case MmsDataKind::bit_string:
            if (tlv.value.empty()) throw MmsError("Malformed Data value: bit string without its padding octet");
            // The first octet counts the unused bits at the end. Whether there are that many bits
            // at all is checked later, by bit_string_of().
            if (static_cast<std::uint8_t>(tlv.value[0]) > 7)
                throw MmsError("Malformed Data value: bit string with " +
                               std::to_string(static_cast<std::uint8_t>(tlv.value[0])) + " padding bits (at most 7)");
            // The padding octet stays in front of the bits, so encode_data() can write the bytes
            // back as they are.
            d.bytes = tlv.value;
            break;
        // The remaining kinds keep their raw octets, without any check of their content here.
        default: d.bytes = tlv.value; break;
    }
    return d;
}

// Mirrors decode_data(): items are encoded first, as the enclosing element needs their complete
// content. Kinds held as octets, bit strings included, are written out unchanged.
std::string encode_data(const MmsData& v) {
    const std::uint32_t n = tag_of(v.kind);
    switch (v.kind) {
        case MmsDataKind::array:
        case MmsDataKind::structure: {
            std::string items;
            for (const MmsData& item : v.items) items += encode_data(item);
            return ber_element(ber_context_c(n), items);
        }
        case MmsDataKind::boolean: return ber_boolean(ber_context(n), v.boolean);
        case MmsDataKind::integer:
        case MmsDataKind::bcd: return ber_integer(ber_context(n), v.integer);
        case MmsDataKind::unsigned_integer: return ber_unsigned(ber_context(n), v.unsigned_value);
        default: return ber_element(ber_context(n), v.bytes);
    }
}

// Splits the wire form into a bit count and octets. A padding of 3 before one octet gives 8 held
// bits and 5 valid ones.
BitString bit_string_of(const MmsData& value) {
    if (value.kind != MmsDataKind::bit_string || value.bytes.empty())
        throw MmsError("Malformed Data value: not a bit string");
    const auto padding = static_cast<std::uint8_t>(value.bytes[0]);
    const std::size_t held = (value.bytes.size() - 1) * 8;
    // The second condition catches padding without enough octets, for example a lone padding octet
    // of 3. It also ensures there is a last octet to mask below.
    if (padding > 7 || padding > held)
        throw MmsError("Malformed Data value: bit string with " + std::to_string(padding) + " padding bits but " +
                       std::to_string(held) + " bits in its octets");
    BitString b;
    b.bits = held - padding;
    b.octets = value.bytes.substr(1);
    // Clears the unused low bits so that they cannot affect comparisons; with a padding of 3 the
    // mask keeps the upper five bits, 0xF8.
    if (padding) b.octets.back() = static_cast<char>(static_cast<std::uint8_t>(b.octets.back()) & (0xFFu << padding));
    return b;
}

// Inverse of bit_string_of(). Ten bits need (10 + 7) / 8 = 2 octets and leave a padding of 6. The
// resize fills missing octets with zeros and drops surplus ones, so the padding stays between 0
// and 7.
MmsData make_bit_string(const BitString& bits) {
    std::string octets = bits.octets;
    octets.resize((bits.bits + 7) / 8, '\0');
    const auto padding = static_cast<char>(octets.size() * 8 - bits.bits);
    return MmsData::make_text(MmsDataKind::bit_string, padding + octets);
}

// Tag 0 marks a failure and belongs to no kind of value, so the tag alone separates the error code
// from the data.
AccessResult decode_access_result(const BerTlv& tlv) {
    AccessResult r;
    if (tlv.tag == ber_context(0)) {
        r.success = false;
        r.error = static_cast<int>(ber_to_integer(tlv));
        return r;
    }
    r.value = decode_data(tlv);
    return r;
}

std::string encode_access_result(const AccessResult& result) {
    return result.success ? encode_data(result.value) : ber_integer(ber_context(0), result.error);
}

// Builds the type tree that corresponds to decode_data()'s value tree. What `size` means depends
// on the kind, and some kinds carry no detail at all.
MmsTypeSpec decode_type_spec(const BerTlv& tlv, int depth) {
    check_depth(depth, "Type description");
    // Tested ahead of the table lookup, which would report tag 0 merely as an unknown kind.
    if (tlv.tag == TYPE_NAME) throw MmsError("Named MMS types are not supported");
    if ((tlv.tag.head & 0xC0) != 0x80) throw MmsError("Malformed type description");
    MmsTypeSpec t;
    t.kind = kind_of_tag(tlv.tag.number, "type description");
    switch (t.kind) {
        case MmsDataKind::array: {
            BerReader fields(tlv.value, "array type");
            BerTlv f;
            // The optional flag is read only to get past it; its value is not kept, and
            // encode_type_spec() does not write it.
            fields.next_if(ber_context(0), f);  // packed
            t.element_count = static_cast<std::uint32_t>(ber_to_unsigned(fields.expect(ber_context(1))));
            BerReader element(fields.expect(ber_context_c(2)).value, "array type");
            // An array has a single component without a name, the type shared by its elements;
            // their number is in element_count.
            t.components.push_back({"", decode_type_spec(element.next(), depth + 1)});
            break;
        }
        case MmsDataKind::structure: {
            BerReader fields(tlv.value, "structure type");
            BerTlv f;
            fields.next_if(ber_context(0), f);  // packed
            BerReader list(fields.expect(ber_context_c(1)).value, "structure type");
            while (!list.at_end()) {
                BerReader component(list.expect(BER_SEQUENCE).value, "structure component");
                MmsTypeComponent c;
                // The name is optional: without it the component keeps an empty one, and the type
                // is read next in both cases.
                if (component.next_if(ber_context(0), f)) c.name = f.value;
                BerReader type(component.expect(ber_context_c(1)).value, "structure component");
                c.type = decode_type_spec(type.next(), depth + 1);
                t.components.push_back(std::move(c));
            }
            break;
        }
        case MmsDataKind::floating_point: {
            BerReader fields(tlv.value, "float type");
            t.size = static_cast<std::int32_t>(ber_to_integer(fields.expect(BER_INTEGER)));
            t.exponent_width = static_cast<std::int32_t>(ber_to_integer(fields.expect(BER_INTEGER)));
            break;
        }
        case MmsDataKind::boolean:
        case MmsDataKind::generalized_time:
        case MmsDataKind::obj_id:
        case MmsDataKind::utc_time: break;
        // Here the content is a boolean, stored in `size` as 1 or 0; encode_type_spec() turns it
        // back.
        case MmsDataKind::binary_time: t.size = ber_to_boolean(tlv) ? 1 : 0; break;
        // The size is read as a signed number, so a negative one is kept with its sign.
        default: t.size = static_cast<std::int32_t>(ber_to_integer(tlv)); break;
    }
    return t;
}

// Inverse of decode_type_spec(), using the same meaning of `size` for each kind. Component names
// are always written, even empty ones, which decode to the same empty name.
std::string encode_type_spec(const MmsTypeSpec& t) {
    const std::uint32_t n = tag_of(t.kind);
    switch (t.kind) {
        case MmsDataKind::array: {
            std::string element = t.components.empty() ? std::string() : encode_type_spec(t.components.front().type);
            return ber_element(ber_context_c(n), ber_unsigned(ber_context(1), t.element_count) +
                                                      ber_element(ber_context_c(2), element));
        }
        case MmsDataKind::structure: {
            std::string list;
            for (const MmsTypeComponent& c : t.components)
                list += ber_element(BER_SEQUENCE, ber_element(ber_context(0), c.name) +
                                                      ber_element(ber_context_c(1), encode_type_spec(c.type)));
            return ber_element(ber_context_c(n), ber_element(ber_context_c(1), list));
        }
        case MmsDataKind::floating_point:
            return ber_element(ber_context_c(n),
                               ber_integer(BER_INTEGER, t.size) + ber_integer(BER_INTEGER, t.exponent_width));
        case MmsDataKind::boolean:
        case MmsDataKind::generalized_time:
        case MmsDataKind::obj_id:
        case MmsDataKind::utc_time: return ber_element(ber_context(n), "");
        case MmsDataKind::binary_time: return ber_boolean(ber_context(n), t.size != 0);
        default: return ber_integer(ber_context(n), t.size);
    }
}

}  // namespace kvx::mms
