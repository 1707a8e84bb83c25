/*
 * Builds and parses the messages of the ISO session layer as octet strings, keeping no state
 * between calls. Each message starts with an identifier octet and a length, and apart from data
 * transfer the builders wrap their parameters with parameter() and then spdu(). parse_spdu() goes
 * the other way: it checks the lengths against the octets present, names the kind and picks out
 * the user data. Malformed or oversized input ends in an MmsError.
 */
#include "kvx/mms/iso_session.hpp"

#include <cstdint>

#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {

namespace {

constexpr std::uint8_t SI_DATA = 1, SI_FINISH = 9, SI_DISCONNECT = 10, SI_REFUSE = 12, SI_CONNECT = 13,
                       SI_ACCEPT = 14, SI_ABORT = 25;
constexpr std::uint8_t PI_USER_DATA = 193, PI_EXTENDED_USER_DATA = 194;

// Writes the length in one octet up to 254; from 255 on, the marker 0xFF and two octets, high one
// first. So 254 gives FE, 255 gives FF 00 FF and 300 gives FF 01 2C. A length above 65535 does not
// fit this form; spdu() rejects it for the whole parameter block, which also stops a parameter
// that is too long by itself.
void append_li(std::string& out, std::size_t length) {
    if (length < 255) {
        out += static_cast<char>(length);
    } else {
        out += '\xFF';
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xFF);
    }
}

std::string parameter(std::uint8_t code, std::string_view value) {
    std::string p(1, static_cast<char>(code));
    append_li(p, value.size());
    p.append(value);
    return p;
}

std::string spdu(std::uint8_t si, std::string_view parameters) {
    if (parameters.size() > 0xFFFF) throw MmsError("Session PDU too large");
    std::string s(1, static_cast<char>(si));
    append_li(s, parameters.size());
    s.append(parameters);
    return s;
}

// Protocol options 0, version 2; duplex functional unit.
const std::string CONNECT_ACCEPT_ITEM = parameter(5, std::string("\x13\x01\x00\x16\x01\x02", 6));
// The explicit count is needed: built from the bare literal, the string would end at its leading
// zero octet.
const std::string SESSION_REQUIREMENTS = parameter(20, std::string("\x00\x02", 2));
const std::string CALLING_SSEL = parameter(51, std::string("\x00\x01", 2));
const std::string CALLED_SSEL = parameter(52, std::string("\x00\x01", 2));

/// Reads a length indicator at `at`, moving past it.
std::size_t read_li(std::string_view bytes, std::size_t& at) {
    // The caller's `at` may already stand at the end of the bytes, so this is checked before the
    // first octet is read.
    if (at >= bytes.size()) throw MmsError("Malformed session PDU: truncated length");
    std::size_t li = static_cast<std::uint8_t>(bytes[at++]);
    if (li == 0xFF) {
        if (at + 2 > bytes.size()) throw MmsError("Malformed session PDU: truncated length");
        li = static_cast<std::uint8_t>(bytes[at]) << 8 | static_cast<std::uint8_t>(bytes[at + 1]);
        at += 2;
    }
    return li;
}

SpduKind kind_of(std::uint8_t si) {
    switch (si) {
        case SI_CONNECT: return SpduKind::connect;
        case SI_ACCEPT: return SpduKind::accept;
        case SI_REFUSE: return SpduKind::refuse;
        case SI_FINISH: return SpduKind::finish;
        case SI_DISCONNECT: return SpduKind::disconnect;
        case SI_ABORT: return SpduKind::abort;
        default: return SpduKind::other;
    }
}

}  // namespace

// Reads one whole message. Data transfer has its own path because its user data follows the header
// instead of sitting in a parameter. An unknown identifier is no error: it becomes SpduKind::other
// and its parameters are still walked.
Spdu parse_spdu(std::string_view bytes) {
    std::size_t at = 0;
    if (bytes.empty()) throw MmsError("Malformed session PDU: empty");
    auto si = static_cast<std::uint8_t>(bytes[at++]);
    std::size_t li = read_li(bytes, at);
    // read_li() never moves `at` beyond the end, so the subtraction cannot wrap around.
    if (li > bytes.size() - at) throw MmsError("Malformed session PDU: parameters longer than the message");
    Spdu result;
    if (si == SI_DATA) {
        // GIVE TOKENS (no parameters) then DATA TRANSFER; the user data follows the header.
        if (li != 0) throw MmsError("Malformed session data PDU");
        // For the octets 01 00 01 00 the first header ends at 2, the second one starts there, and
        // the user data begins at 4.
        if (at < bytes.size() && static_cast<std::uint8_t>(bytes[at]) == SI_DATA) {
            ++at;
            std::size_t dt_li = read_li(bytes, at);
            if (dt_li > bytes.size() - at) throw MmsError("Malformed session data PDU");
            at += dt_li;
        }
        result.kind = SpduKind::data;
        result.user_data = bytes.substr(at);
        return result;
    }
    result.kind = kind_of(si);
    // Cutting the view to li octets keeps the walk inside the parameter block; octets after it are
    // ignored.
    std::string_view params = bytes.substr(at, li);
    for (std::size_t p = 0; p < params.size();) {
        auto code = static_cast<std::uint8_t>(params[p++]);
        std::size_t len = read_li(params, p);
        if (len > params.size() - p) throw MmsError("Malformed session parameter");
        // Other parameters are skipped whole by their length, including groups with nested
        // parameters. If user data occurs more than once, the last one counts.
        if (code == PI_USER_DATA || code == PI_EXTENDED_USER_DATA) result.user_data = params.substr(p, len);
        p += len;
    }
    return result;
}

std::string session_connect(std::string_view user_data) {
    return spdu(SI_CONNECT,
                CONNECT_ACCEPT_ITEM + SESSION_REQUIREMENTS + CALLING_SSEL + CALLED_SSEL + parameter(PI_USER_DATA, user_data));
}

std::string session_accept(std::string_view user_data) {
    return spdu(SI_ACCEPT, CONNECT_ACCEPT_ITEM + SESSION_REQUIREMENTS + CALLED_SSEL + parameter(PI_USER_DATA, user_data));
}

std::string session_finish(std::string_view user_data) { return spdu(SI_FINISH, parameter(PI_USER_DATA, user_data)); }

std::string session_disconnect(std::string_view user_data) {
    return spdu(SI_DISCONNECT, parameter(PI_USER_DATA, user_data));
}

// The result is five octets, 19 03 11 01 03 in hexadecimal: identifier 25, length 3, then
// parameter 17 holding one octet.
std::string session_abort() {
    // Transport disconnect: the connection is released after the abort.
    return spdu(SI_ABORT, parameter(17, std::string(1, '\x03')));
}

// Puts the two empty headers that parse_spdu() expects in front of the user data. No length of the
// user data is written, so the 65535 limit of spdu() does not apply here.
std::string session_data(std::string_view user_data) {
    std::string s("\x01\x00\x01\x00", 4);
    s.append(user_data);
    return s;
}

}  // namespace kvx::mms
