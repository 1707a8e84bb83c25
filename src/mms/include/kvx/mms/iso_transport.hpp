#pragma once
// The transport under MMS: RFC 1006 (TPKT, a 4-octet header giving each
// frame's length on TCP) carrying ISO 8073 class 0 TPDUs (COTP): a
// connection request and confirm, then data TPDUs that split each message
// into pieces of the negotiated TPDU size, the last one marked end-of-TSDU.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvx::mms {

inline constexpr std::size_t TPKT_HEADER_SIZE = 4;
/// The TPDU size both ends use when nothing else is agreed, and the size we ask for.
inline constexpr std::size_t COTP_DEFAULT_TPDU_SIZE = 128;
inline constexpr std::size_t COTP_PROPOSED_TPDU_SIZE = 8192;
inline constexpr std::size_t COTP_DT_HEADER_SIZE = 3;

/// Whole frame length from a TPKT header (the first 4 octets of a frame).
/// Throws MmsError when it is not a TPKT header or the length cannot hold a TPDU.
std::size_t tpkt_frame_length(std::string_view header);
/// The frame holding one TPDU.
std::string tpkt_frame(std::string_view tpdu);

enum class CotpKind { connection_request, connection_confirm, disconnect_request, data, error };

struct CotpTpdu {
    CotpKind kind = CotpKind::data;
    std::uint16_t dst_ref = 0;
    std::uint16_t src_ref = 0;
    std::size_t tpdu_size = 0;  // from the TPDU size parameter of CR/CC; 0 when absent
    bool end_of_tsdu = true;    // DT only
    std::string_view data;      // DT user data
};

/// Decodes one TPDU (the frame without its TPKT header). Throws MmsError.
CotpTpdu parse_cotp(std::string_view tpdu);

/// CR and CC with the TPDU size and the transport selectors of both ends.
std::string cotp_connection_request(std::uint16_t src_ref, std::size_t tpdu_size, std::string_view calling_tsel,
                                    std::string_view called_tsel);
std::string cotp_connection_confirm(std::uint16_t dst_ref, std::uint16_t src_ref, std::size_t tpdu_size,
                                    std::string_view calling_tsel, std::string_view called_tsel);

/// The TPKT frames carrying `message` as DT TPDUs of at most `tpdu_size` octets.
std::string cotp_data_frames(std::string_view message, std::size_t tpdu_size);

/// Joins the DT TPDUs of one direction into messages, refusing a message
/// larger than `limit` octets.
class CotpAssembler {
public:
    explicit CotpAssembler(std::size_t limit) : limit_(limit) {}
    /// Adds a DT TPDU; true when it completed a message (then `take` it).
    bool add(const CotpTpdu& dt);
    std::string take();

private:
    std::size_t limit_;
    std::string message_;
    bool complete_ = false;
};

}  // namespace kvx::mms
