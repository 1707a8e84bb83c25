/*
 * Encodes and decodes the BER elements from which the layers above build their PDUs. Writers
 * return complete tag-length-contents strings that callers concatenate and nest; BerReader steps
 * through a view and hands out values that point into the same bytes, so the input must outlive
 * them. Bad input bytes raise MmsError, while bad text given to ber_oid or from_hex raises
 * std::invalid_argument.
 */
#include "kvx/mms/ber.hpp"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {

namespace {

[[noreturn]] void malformed(const char* what, const char* why) {
    throw MmsError(std::string("Malformed ") + what + ": " + why);
}

// Lengths below 128 take one octet. Longer ones take 0x80 plus the octet count, then the length
// with its high octet first: 300 (0x012C) becomes 82 01 2C.
void append_length(std::string& out, std::size_t length) {
    if (length < 0x80) {
        out += static_cast<char>(length);
        return;
    }
    char bytes[sizeof(std::size_t)];
    int n = 0;
    // Collects the octets low end first; the loop below writes them back in reverse.
    for (std::size_t v = length; v != 0; v >>= 8) bytes[n++] = static_cast<char>(v & 0xFF);
    out += static_cast<char>(0x80 | n);
    while (n > 0) out += bytes[--n];
}

void append_tag(std::string& out, BerTag tag) {
    if (tag.number < 31) {
        out += static_cast<char>(tag.head | tag.number);
        return;
    }
    // Five set bits announce a number in base 128, high group first, with the top bit set on all
    // octets but the last: 200 = 1 * 128 + 72 gives 81 48.
    out += static_cast<char>(tag.head | 0x1F);
    // Five groups of seven bits are enough for a 32-bit number.
    char bytes[5];
    int n = 0;
    for (std::uint32_t v = tag.number; v != 0 || n == 0; v >>= 7) bytes[n++] = static_cast<char>(v & 0x7F);
    while (n > 1) out += static_cast<char>(bytes[--n] | 0x80);
    out += bytes[0];
}

// The shortest form that keeps the sign: 127 is 7F, 128 is 00 80 and -128 is 80. One octet is left
// at least, so 0 gives 00.
std::string minimal_twos_complement(std::int64_t value) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
    std::size_t start = 0;
    // Drop leading octets that only repeat the sign of the next one.
    while (start + 1 < bytes.size()) {
        auto a = static_cast<unsigned char>(bytes[start]);
        auto b = static_cast<unsigned char>(bytes[start + 1]);
        // An octet may go only when the next one's top bit still shows the same sign; without the
        // 00, 128 would read back as -128.
        if ((a == 0x00 && (b & 0x80) == 0) || (a == 0xFF && (b & 0x80) != 0)) ++start;
        else break;
    }
    return bytes.substr(start);
}

}  // namespace

BerReader BerTlv::children() const { return BerReader(value, "element"); }

// The reader moves on only after the whole element has been checked, so a throw leaves it where it
// was.
BerTlv BerReader::next() {
    std::size_t pos = 0;
    auto byte = [&]() -> std::uint8_t {
        if (pos >= rest_.size()) malformed(what_, "truncated element");
        return static_cast<std::uint8_t>(rest_[pos++]);
    };
    BerTlv tlv;
    std::uint8_t first = byte();
    // The top three bits are the class and the constructed flag; they are kept in place so that
    // append_tag can OR the number back in.
    tlv.tag.head = first & 0xE0;
    tlv.tag.number = first & 0x1F;
    if (tlv.tag.number == 0x1F) {
        std::uint32_t number = 0;
        for (int i = 0;; ++i) {
            // At most four further octets, 28 bits of number, are accepted, so the shift below
            // cannot overflow.
            if (i == 4) malformed(what_, "tag number too large");
            std::uint8_t b = byte();
            number = (number << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) break;
        }
        tlv.tag.number = number;
    }
    std::uint8_t first_length = byte();
    std::size_t length = first_length;
    if (first_length == 0x80) malformed(what_, "indefinite length");
    if (first_length > 0x80) {
        int n = first_length & 0x7F;
        // Four octets are the limit, but the length need not be minimal: 81 05 reads as 5.
        if (n > 4) malformed(what_, "length field too long");
        length = 0;
        for (int i = 0; i < n; ++i) length = (length << 8) | byte();
    }
    // `pos` is at most the size here, so the subtraction cannot wrap, whereas a sum of pos and a
    // huge length could where size_t has 32 bits.
    if (length > rest_.size() - pos) malformed(what_, "element longer than the data received");
    tlv.value = rest_.substr(pos, length);
    rest_.remove_prefix(pos + length);
    return tlv;
}

// False at the end or on another tag, with the reader and `out` unchanged. A malformed element
// still throws.
bool BerReader::next_if(BerTag tag, BerTlv& out) {
    if (rest_.empty()) return false;
    BerReader probe = *this;
    BerTlv tlv = probe.next();
    if (!(tlv.tag == tag)) return false;
    *this = probe;
    out = tlv;
    return true;
}

// The element is consumed before its tag is compared, so after a mismatch the reader already
// stands behind it; use next_if for optional elements.
BerTlv BerReader::expect(BerTag tag) {
    if (rest_.empty()) malformed(what_, "element missing");
    BerTlv tlv = next();
    if (!(tlv.tag == tag)) malformed(what_, "unexpected element");
    return tlv;
}

std::int64_t ber_to_integer(const BerTlv& tlv) {
    if (tlv.value.empty() || tlv.value.size() > 8) malformed("INTEGER", "bad length");
    // The signed first octet extends the sign over all 64 bits: FF 7F starts as -1 and becomes
    // -129.
    std::int64_t v = static_cast<std::int8_t>(tlv.value[0]);
    for (std::size_t i = 1; i < tlv.value.size(); ++i)
        v = static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << 8 | static_cast<std::uint8_t>(tlv.value[i]));
    return v;
}

std::uint64_t ber_to_unsigned(const BerTlv& tlv) {
    std::string_view v = tlv.value;
    if (v.empty()) malformed("unsigned value", "empty");
    if (static_cast<std::uint8_t>(v[0]) & 0x80) malformed("unsigned value", "negative");
    // A value of 2^63 or more needs a leading 00 to stay positive, which makes nine octets;
    // ber_unsigned writes this form.
    if (v.size() == 9 && v[0] == 0) v.remove_prefix(1);
    if (v.size() > 8) malformed("unsigned value", "too large");
    std::uint64_t r = 0;
    for (char c : v) r = (r << 8) | static_cast<std::uint8_t>(c);
    return r;
}

bool ber_to_boolean(const BerTlv& tlv) {
    if (tlv.value.size() != 1) malformed("BOOLEAN", "bad length");
    // Any nonzero octet counts as true, though ber_boolean writes FF.
    return tlv.value[0] != 0;
}

std::string ber_to_oid(const BerTlv& tlv) {
    if (tlv.value.empty() || tlv.value.size() > 64) malformed("object identifier", "bad length");
    std::string text;
    std::uint64_t arc = 0;
    bool first = true;
    for (std::size_t i = 0; i < tlv.value.size(); ++i) {
        auto b = static_cast<std::uint8_t>(tlv.value[i]);
        // Checked before the shift: an arc up to 2^56 times 128 still fits 64 bits.
        if (arc > (std::uint64_t{1} << 56)) malformed("object identifier", "arc too large");
        arc = (arc << 7) | (b & 0x7F);
        if (b & 0x80) {
            if (i + 1 == tlv.value.size()) malformed("object identifier", "truncated arc");
            continue;
        }
        if (first) {
            // The first number packs two arcs as 40 * first + second. The second is below 40 under
            // 0 and 1, so 80 and above belongs to 2: 40 gives 1.0, 81 gives 2.1.
            std::uint64_t top = arc < 80 ? arc / 40 : 2;
            text = std::to_string(top) + "." + std::to_string(arc - top * 40);
            first = false;
        } else {
            text += "." + std::to_string(arc);
        }
        arc = 0;
    }
    return text;
}

std::string ber_element(BerTag tag, std::string_view contents) {
    std::string out;
    out.reserve(contents.size() + 8);
    append_tag(out, tag);
    append_length(out, contents.size());
    out.append(contents);
    return out;
}

std::string ber_integer(BerTag tag, std::int64_t value) { return ber_element(tag, minimal_twos_complement(value)); }

std::string ber_unsigned(BerTag tag, std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(INT64_MAX)) return ber_integer(tag, static_cast<std::int64_t>(value));
    // The extra zero octet keeps the top bit from being read as a sign.
    std::string bytes(1, '\0');
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
    return ber_element(tag, bytes);
}

std::string ber_boolean(BerTag tag, bool value) { return ber_element(tag, std::string(1, value ? '\xFF' : '\0')); }

std::string ber_oid(BerTag tag, std::string_view dotted) {
    std::vector<std::uint64_t> arcs;
    while (!dotted.empty()) {
        auto dot = dotted.find('.');
        std::string_view part = dotted.substr(0, dot);
        std::uint64_t arc = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), arc);
        // from_chars stops at the first character that is no digit, so the end comparison refuses
        // a part like "1a"; `ec` catches overflow.
        if (ec != std::errc() || end != part.data() + part.size() || part.empty())
            throw std::invalid_argument("not an object identifier: " + std::string(dotted));
        arcs.push_back(arc);
        dotted = dot == std::string_view::npos ? std::string_view{} : dotted.substr(dot + 1);
    }
    if (arcs.size() < 2) throw std::invalid_argument("object identifier needs two arcs");
    // Joins the first two arcs as ber_to_oid splits them: 1.1.1.999.1 becomes 41, 1, 999, 1,
    // encoded 29 01 87 67 01.
    std::vector<std::uint64_t> encoded{arcs[0] * 40 + arcs[1]};
    encoded.insert(encoded.end(), arcs.begin() + 2, arcs.end());
    std::string contents;
    for (std::uint64_t arc : encoded) {
        char bytes[10];
        int n = 0;
        for (std::uint64_t v = arc; v != 0 || n == 0; v >>= 7) bytes[n++] = static_cast<char>(v & 0x7F);
        while (n > 1) contents += static_cast<char>(bytes[--n] | 0x80);
        contents += bytes[0];
    }
    return ber_element(tag, contents);
}

std::string to_hex(std::string_view bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Without the cast, a signed char of 0x80 or above would give a negative index.
        auto b = static_cast<std::uint8_t>(c);
        out += DIGITS[b >> 4];
        out += DIGITS[b & 0x0F];
    }
    return out;
}

// Takes both letter cases but no separators; empty text gives an empty string.
std::string from_hex(std::string_view hex) {
    if (hex.size() % 2) throw std::invalid_argument("hex text of odd length");
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument(std::string("not a hex digit: ") + c);
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) out += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
    return out;
}

}  // namespace kvx::mms
