/*
 * Handles the two framing layers between TCP and the session layer: TPKT frames, which carry a
 * total length, and the COTP TPDUs inside them. Outgoing messages are cut into data TPDUs that fit
 * the agreed size, each in its own frame, with a mark on the last one. Incoming frames are
 * measured by tpkt_frame_length(), decoded by parse_cotp() and joined by CotpAssembler until that
 * mark arrives. Only the assembler keeps state, namely the message collected so far and whether it
 * is complete.
 */
#include "kvx/mms/iso_transport.hpp"

#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {

namespace {

constexpr std::uint8_t CR = 0xE0, CC = 0xD0, DR = 0x80, DT = 0xF0, ER = 0x70;
constexpr std::uint8_t PARAM_TPDU_SIZE = 0xC0, PARAM_CALLING_TSEL = 0xC1, PARAM_CALLED_TSEL = 0xC2;

// Returns the exponent of the largest power of two not above the size, held between 7 and 13. For
// 1024 it is 10, for 1000 it is 9 (512 octets); sizes below 128 still give 7 and sizes above 8192
// give 13.
std::uint8_t tpdu_size_code(std::size_t size) {
    std::uint8_t code = 7;  // 128 octets
    while (code < 13 && (std::size_t{1} << (code + 1)) <= size) ++code;
    return code;
}

std::string connection_tpdu(std::uint8_t kind, std::uint16_t dst_ref, std::uint16_t src_ref, std::size_t tpdu_size,
                            std::string_view calling_tsel, std::string_view called_tsel) {
    std::string t;
    t += static_cast<char>(kind);
    t += static_cast<char>(dst_ref >> 8);
    t += static_cast<char>(dst_ref & 0xFF);
    t += static_cast<char>(src_ref >> 8);
    t += static_cast<char>(src_ref & 0xFF);
    t += '\0';  // class 0, no options
    t += static_cast<char>(PARAM_TPDU_SIZE);
    t += '\x01';
    t += static_cast<char>(tpdu_size_code(tpdu_size));
    // An empty selector is left out altogether instead of being sent with length zero.
    for (auto [code, tsel] : {std::pair{PARAM_CALLED_TSEL, called_tsel}, std::pair{PARAM_CALLING_TSEL, calling_tsel}}) {
        if (tsel.empty()) continue;
        t += static_cast<char>(code);
        t += static_cast<char>(tsel.size());
        t += tsel;
    }
    // The length octet does not count itself. With two selectors of two octets each it is 6 fixed
    // octets, 3 for the size and 4 for each selector, so 17.
    return static_cast<char>(t.size()) + t;
}

// Reads two octets, high one first; the caller must have checked that at + 1 is in range. The
// casts to unsigned keep an octet such as 0x80 from being extended as a negative char.
std::uint16_t u16(std::string_view s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) << 8 | static_cast<std::uint8_t>(s[at + 1]));
}

}  // namespace

// Returns the length of the whole frame, header included, so the reader has to subtract the header
// to know how much follows. Requiring three more octets leaves room for the shortest data TPDU,
// which is its header alone.
std::size_t tpkt_frame_length(std::string_view header) {
    if (header.size() < TPKT_HEADER_SIZE || header[0] != '\x03' || header[1] != '\0')
        throw MmsError("Not an ISO transport (TPKT) frame");
    std::size_t length = u16(header, 2);
    if (length < TPKT_HEADER_SIZE + 3) throw MmsError("TPKT frame too short");
    return length;
}

std::string tpkt_frame(std::string_view tpdu) {
    std::size_t length = tpdu.size() + TPKT_HEADER_SIZE;
    if (length > 0xFFFF) throw MmsError("TPDU too large for one TPKT frame");
    std::string f{'\x03', '\0', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    f.append(tpdu);
    return f;
}

// The first octet gives the header length without itself, so the header takes li + 1 octets and
// data starts at that index. Only the high four bits of the code octet select the kind.
CotpTpdu parse_cotp(std::string_view tpdu) {
    if (tpdu.size() < 2) throw MmsError("Malformed COTP TPDU: too short");
    std::size_t li = static_cast<std::uint8_t>(tpdu[0]);
    if (li + 1 > tpdu.size() || li < 1) throw MmsError("Malformed COTP TPDU: bad header length");
    auto code = static_cast<std::uint8_t>(tpdu[1]);
    CotpTpdu t;
    if ((code & 0xF0) == DT) {
        if (li != 2) throw MmsError("Malformed COTP data TPDU");
        t.kind = CotpKind::data;
        // The header length of exactly 2 checked above guarantees that this octet exists. Its top
        // bit marks the last TPDU of a message.
        t.end_of_tsdu = (static_cast<std::uint8_t>(tpdu[2]) & 0x80) != 0;
        t.data = tpdu.substr(li + 1);
        return t;
    }
    switch (code & 0xF0) {
        case CR: t.kind = CotpKind::connection_request; break;
        case CC: t.kind = CotpKind::connection_confirm; break;
        // Refusals and errors return before the length check below, since their kind is all that
        // is filled in.
        case DR: t.kind = CotpKind::disconnect_request; return t;
        case ER: t.kind = CotpKind::error; return t;
        default: throw MmsError("Unknown COTP TPDU");
    }
    if (li < 6) throw MmsError("Malformed COTP connection TPDU");
    t.dst_ref = u16(tpdu, 2);
    t.src_ref = u16(tpdu, 4);
    // Octets 2 to 6 hold the two references and the class, so parameters begin at 7; a header
    // length of 6 means there are none. Both bounds are tested against the header, not the whole
    // TPDU. Unknown parameters are skipped by their length.
    for (std::size_t at = 7; at < li + 1;) {
        if (at + 2 > li + 1) throw MmsError("Malformed COTP parameter");
        auto param = static_cast<std::uint8_t>(tpdu[at]);
        std::size_t len = static_cast<std::uint8_t>(tpdu[at + 1]);
        if (at + 2 + len > li + 1) throw MmsError("Malformed COTP parameter");
        if (param == PARAM_TPDU_SIZE && len == 1) {
            auto size_code = static_cast<std::uint8_t>(tpdu[at + 2]);
            if (size_code < 7 || size_code > 13) throw MmsError("COTP TPDU size out of range");
            // The code is an exponent: 10 gives 1024 octets. The range check before it keeps the
            // result between 128 and 8192.
            t.tpdu_size = std::size_t{1} << size_code;
        }
        at += 2 + len;
    }
    return t;
}

std::string cotp_connection_request(std::uint16_t src_ref, std::size_t tpdu_size, std::string_view calling_tsel,
                                    std::string_view called_tsel) {
    // The destination reference is 0 because the peer has not assigned one yet.
    return connection_tpdu(CR, 0, src_ref, tpdu_size, calling_tsel, called_tsel);
}

std::string cotp_connection_confirm(std::uint16_t dst_ref, std::uint16_t src_ref, std::size_t tpdu_size,
                                    std::string_view calling_tsel, std::string_view called_tsel) {
    return connection_tpdu(CC, dst_ref, src_ref, tpdu_size, calling_tsel, called_tsel);
}

// Returns all frames of a message in one string, ready for a single write. The loop tests its
// condition last so that an empty message still yields one frame with the end mark.
std::string cotp_data_frames(std::string_view message, std::size_t tpdu_size) {
    if (tpdu_size <= COTP_DT_HEADER_SIZE) throw MmsError("COTP TPDU size too small");
    const std::size_t piece = tpdu_size - COTP_DT_HEADER_SIZE;
    std::string frames;
    do {
        std::string_view part = message.substr(0, piece);
        message.remove_prefix(part.size());
        // The end mark depends on what is left, so the prefix must have been removed before this
        // line.
        std::string dt{'\x02', static_cast<char>(DT), message.empty() ? '\x80' : '\0'};
        dt.append(part);
        frames += tpkt_frame(dt);
    } while (!message.empty());
    return frames;
}

// Returns true once the message is complete. A completed message that was not taken is dropped
// when the next TPDU arrives. The limit is tested before appending, so the buffer never grows past
// it; a message of exactly the limit is accepted.
bool CotpAssembler::add(const CotpTpdu& dt) {
    if (complete_) {
        message_.clear();
        complete_ = false;
    }
    if (message_.size() + dt.data.size() > limit_)
        throw MmsError("Message larger than " + std::to_string(limit_) + " octets");
    message_.append(dt.data);
    complete_ = dt.end_of_tsdu;
    return complete_;
}

std::string CotpAssembler::take() {
    complete_ = false;
    std::string message = std::move(message_);
    // A moved-from string has an unspecified value, so it is cleared before the next message is
    // collected.
    message_.clear();
    return message;
}

}  // namespace kvx::mms
