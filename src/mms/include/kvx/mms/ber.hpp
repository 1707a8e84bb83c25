#pragma once
// Basic Encoding Rules (ISO/IEC 8825-1) as the OSI upper layers and MMS use
// them: definite lengths only, tags of any number. The reader works on bytes
// already received and checks every length against what is there; it walks
// one level at a time, so a decoder that descends keeps its own depth count.
#include <cstdint>
#include <string>
#include <string_view>

namespace kvx::mms {

/// Tag class and the constructed bit as in the first identifier octet, and the
/// tag number.
struct BerTag {
    std::uint8_t head = 0;
    std::uint32_t number = 0;
    bool constructed() const { return (head & 0x20) != 0; }
    friend bool operator==(BerTag, BerTag) = default;
};

constexpr BerTag ber_universal(std::uint32_t n) { return {0x00, n}; }
constexpr BerTag ber_universal_c(std::uint32_t n) { return {0x20, n}; }
constexpr BerTag ber_application_c(std::uint32_t n) { return {0x60, n}; }
constexpr BerTag ber_context(std::uint32_t n) { return {0x80, n}; }
constexpr BerTag ber_context_c(std::uint32_t n) { return {0xA0, n}; }

inline constexpr BerTag BER_BOOLEAN = ber_universal(1);
inline constexpr BerTag BER_INTEGER = ber_universal(2);
inline constexpr BerTag BER_OCTET_STRING = ber_universal(4);
inline constexpr BerTag BER_OID = ber_universal(6);
inline constexpr BerTag BER_EXTERNAL = ber_universal_c(8);
inline constexpr BerTag BER_VISIBLE_STRING = ber_universal(26);
inline constexpr BerTag BER_SEQUENCE = ber_universal_c(16);
inline constexpr BerTag BER_SET = ber_universal_c(17);

class BerReader;

/// One element: its tag and its contents (a view into the received bytes).
struct BerTlv {
    BerTag tag;
    std::string_view value;
    BerReader children() const;
};

/// Reads the elements of one level in order. Throws MmsError on a truncated
/// or malformed element; `what` names the structure in that message.
class BerReader {
public:
    explicit BerReader(std::string_view bytes, const char* what = "message") : rest_(bytes), what_(what) {}
    bool at_end() const { return rest_.empty(); }
    BerTlv next();
    /// The next element when it has tag `tag`; nothing is consumed otherwise.
    bool next_if(BerTag tag, BerTlv& out);
    /// The next element, which must have tag `tag`.
    BerTlv expect(BerTag tag);
    const char* what() const { return what_; }

private:
    std::string_view rest_;
    const char* what_;
};

/// Contents decoders; each throws MmsError when the contents do not fit.
std::int64_t ber_to_integer(const BerTlv& tlv);
/// A non-negative INTEGER that fits 64 bits (MMS Unsigned values, invoke ids).
std::uint64_t ber_to_unsigned(const BerTlv& tlv);
bool ber_to_boolean(const BerTlv& tlv);
/// An object identifier as dotted decimal text ("1.0.9506.2.3").
std::string ber_to_oid(const BerTlv& tlv);

/// Encoders: each returns one whole element.
std::string ber_element(BerTag tag, std::string_view contents);
std::string ber_integer(BerTag tag, std::int64_t value);
std::string ber_unsigned(BerTag tag, std::uint64_t value);
std::string ber_boolean(BerTag tag, bool value);
/// `dotted` is dotted decimal; throws std::invalid_argument when it is not.
std::string ber_oid(BerTag tag, std::string_view dotted);

/// Hex text of bytes, lower case without separators (for messages and tests).
std::string to_hex(std::string_view bytes);
/// Bytes of hex text; throws std::invalid_argument on an odd length or a non-hex digit.
std::string from_hex(std::string_view hex);

}  // namespace kvx::mms
