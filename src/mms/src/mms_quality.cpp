/*
 * Turns a quality bit string into a Quality and back, and prints one as text. One table ties each
 * flag to its bit position and name, so decoding, encoding and printing walk the same list. The
 * validity takes the first two bits, and the flags follow.
 */
#include "kvx/mms/mms_quality.hpp"

#include <array>

namespace kvx::mms {

namespace {

constexpr std::size_t QUALITY_BITS = 13;

/// The flags after the validity, in bit order, with their names in IEC 61850-7-3.
struct Flag {
    bool Quality::*member;
    const char* name;
};
// The order is the wire order: entry i sits at bit 2 + i, so oscillatory, at index 3, is bit 5.
// Moving an entry changes what is read and written.
constexpr std::array<Flag, 11> FLAGS{{{&Quality::overflow, "overflow"},
                                      {&Quality::out_of_range, "outOfRange"},
                                      {&Quality::bad_reference, "badReference"},
                                      {&Quality::oscillatory, "oscillatory"},
                                      {&Quality::failure, "failure"},
                                      {&Quality::old_data, "oldData"},
                                      {&Quality::inconsistent, "inconsistent"},
                                      {&Quality::inaccurate, "inaccurate"},
                                      {&Quality::substituted, "substituted"},
                                      {&Quality::test, "test"},
                                      {&Quality::operator_blocked, "operatorBlocked"}}};

}  // namespace

const char* validity_name(Validity validity) {
    switch (validity) {
        case Validity::good: return "good";
        case Validity::invalid: return "invalid";
        case Validity::reserved: return "reserved";
        case Validity::questionable: return "questionable";
    }
    return "";
}

std::string Quality::text() const {
    std::string flags;
    for (const Flag& f : FLAGS)
        if (this->*f.member) flags += (flags.empty() ? "" : ", ") + std::string(f.name);
    std::string text = validity_name(validity);
    return flags.empty() ? text : text + " (" + flags + ")";
}

Quality decode_quality(const BitString& bits) {
    Quality q;
    // Bit 0 is the high bit of the validity code: bits 0 and 1 gave 1, both set give 3. The cast
    // needs the enumerators to hold these codes.
    q.validity = static_cast<Validity>((bits.bit(0) ? 2 : 0) | (bits.bit(1) ? 1 : 0));
    for (std::size_t i = 0; i < FLAGS.size(); ++i) q.*FLAGS[i].member = bits.bit(2 + i);
    return q;
}

BitString encode_quality(const Quality& q) {
    BitString b;
    b.bits = QUALITY_BITS;
    b.octets.assign(2, '\0');
    // Bit 0 is the top bit of the first octet; bit 9 is mask 0x40 in the second. Its last three
    // bits stay zero.
    auto set = [&](std::size_t i) { b.octets[i / 8] = static_cast<char>(b.octets[i / 8] | (0x80 >> (i % 8))); };
    const auto v = static_cast<int>(q.validity);
    if (v & 2) set(0);
    if (v & 1) set(1);
    for (std::size_t i = 0; i < FLAGS.size(); ++i)
        if (q.*FLAGS[i].member) set(2 + i);
    return b;
}

}  // namespace kvx::mms
