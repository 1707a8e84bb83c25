/*
 * Indexes a recorded conversation by what each request asks, then plays the server's side of it to
 * a live client. The constructor pairs recorded responses with request keys and sets aside the
 * connection, accept, conclude and release messages. For each connection, serve negotiates COTP,
 * reassembles incoming messages and answers them from that index. The logs and counters that the
 * getters read are guarded by mutex_, since serving and querying may overlap.
 */
#include "replay_server.hpp"

#include <map>

#include "kvx/mms/association.hpp"
#include "kvx/mms/iso_presentation.hpp"
#include "kvx/mms/iso_session.hpp"
#include "kvx/mms/iso_transport.hpp"
#include "kvx/mms/mms_pdu.hpp"

namespace kvx::test {

namespace {

using namespace kvx::mms;

std::string name_key(const ObjectName& n) { return (n.domain.empty() ? "vmd:" : n.domain + "/") + n.item; }

}  // namespace

// Two requests are the same exactly when their keys are equal, so the key holds everything that
// changes the answer. Variables are listed in request order, as in "Read LD0/LLN0$ST$Mod", and an
// item without a domain gets "vmd:". The continuation point is included because each page of a
// long name list has its own response.
std::string request_key(const std::string& pdu_bytes) {
    MmsPdu pdu = parse_mms_pdu(pdu_bytes);
    return std::visit(
        [](const auto& r) -> std::string {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, GetNameListRequest>) {
                return "GetNameList class=" + std::to_string(static_cast<int>(r.object_class)) + " scope=" +
                       (r.domain.empty() ? "vmd" : r.domain) + (r.continue_after ? " after=" + *r.continue_after : "");
            } else if constexpr (std::is_same_v<T, ReadRequest>) {
                std::string key = "Read";
                for (const ObjectName& n : r.variables) key += " " + name_key(n);
                return key + (r.alternate_access.empty() ? "" : " alt=" + to_hex(r.alternate_access));
            } else if constexpr (std::is_same_v<T, GetVariableAccessAttributesRequest>) {
                return "GetVariableAccessAttributes " + name_key(r.name);
            } else if constexpr (std::is_same_v<T, GetNamedVariableListAttributesRequest>) {
                return "GetNamedVariableListAttributes " + name_key(r.name);
            } else {
                return "Identify";
            }
        },
        decode_service_request(pdu.service));
}

ReplayServer::ReplayServer(const std::string& model)
    : recording_(load_conversation(model)), server_([this](asio::ip::tcp::socket& s) { serve(s); }) {
    // Requests by invoke id, then each response paired with its request.
    std::map<std::uint32_t, std::string> keys;
    for (const RecordedMessage& m : recording_.messages) {
        if (m.connection_tpdu) {
            if (!m.from_client) cc_tpdu_ = m.bytes;
            continue;
        }
        IncomingMessage in = classify_message(m.bytes);
        if (!m.from_client && in.kind == MessageKind::release_response) release_response_ = m.bytes;
        if (in.kind != MessageKind::mms_pdu) {
            if (!m.from_client && parse_spdu(m.bytes).kind == SpduKind::accept) accept_message_ = m.bytes;
            continue;
        }
        MmsPdu pdu = parse_mms_pdu(in.mms_pdu);
        // A response carries only the invoke id, so the key of its request is remembered under
        // that id. If an id is used again, the newer request replaces the older one before its
        // response arrives.
        if (pdu.kind == PduKind::confirmed_request) keys[pdu.invoke_id] = request_key(std::string(in.mms_pdu));
        if (pdu.kind == PduKind::conclude_response) conclude_response_ = in.mms_pdu;
        // Recorded errors are kept like normal responses, so the client sees the same refusals as
        // the recording client did.
        if ((pdu.kind == PduKind::confirmed_response || pdu.kind == PduKind::confirmed_error) &&
            keys.count(pdu.invoke_id))
            responses_.emplace_back(keys[pdu.invoke_id], std::string(in.mms_pdu));
    }
}

std::vector<std::string> ReplayServer::unmatched() const {
    std::lock_guard lock(mutex_);
    return unmatched_;
}

std::vector<ReplayServer::Frame> ReplayServer::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::size_t ReplayServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ReplayServer::send(asio::ip::tcp::socket& socket, const std::string& frames) {
    {
        std::lock_guard lock(mutex_);
        // One string can hold several TPKT frames; they are logged one by one, while the socket
        // gets them in a single write after the lock is released.
        for (std::string_view rest = frames; !rest.empty();) {
            std::size_t n = tpkt_frame_length(rest);
            frames_.push_back({false, std::string(rest.substr(0, n))});
            rest.remove_prefix(n);
        }
    }
    write_bytes(socket, frames);
}

void ReplayServer::serve(asio::ip::tcp::socket& socket) {
    {
        // The frames and the request count start afresh with each connection, but unmatched_ is
        // kept across connections.
        std::lock_guard lock(mutex_);
        frames_.clear();
        requests_ = 0;
    }
    auto note_client = [this](const std::string& tpdu) {
        std::lock_guard lock(mutex_);
        frames_.push_back({true, tpkt_frame(tpdu)});
    };
    // COTP: the recorded CC with the client's reference and a TPDU size no
    // larger than it proposed.
    std::string cr_tpdu = read_tpkt_tpdu(socket);
    if (cr_tpdu.empty()) return;
    note_client(cr_tpdu);
    CotpTpdu cr = parse_cotp(cr_tpdu);
    CotpTpdu recorded_cc = parse_cotp(cc_tpdu_);
    // A client that proposes no size gets the default. The smaller of the two sizes then limits
    // every data TPDU sent below.
    std::size_t tpdu_size = std::min(cr.tpdu_size ? cr.tpdu_size : COTP_DEFAULT_TPDU_SIZE, recorded_cc.tpdu_size);
    std::string cc = cc_tpdu_;
    // Bytes 2 and 3 of a CC are the destination reference, which must echo the client's own
    // reference or the client could not tie the answer to its request.
    cc[2] = static_cast<char>(cr.src_ref >> 8);
    cc[3] = static_cast<char>(cr.src_ref & 0xFF);
    // The parameters start after the seven fixed bytes, each with a code, a length and a value, so
    // a one-byte value moves on by three. The casts keep codes such as 0xC0 from comparing as
    // negative chars.
    for (std::size_t at = 7; at + 2 < cc.size(); at += 2 + static_cast<std::uint8_t>(cc[at + 1]))
        if (static_cast<std::uint8_t>(cc[at]) == 0xC0) {
            // The size is sent as a power of two. For 1024 the code climbs from 7 to 10 and stops,
            // as 2048 would be too large; 13, or 8192 bytes, is the upper limit.
            std::uint8_t code = 7;
            while ((std::size_t{1} << (code + 1)) <= tpdu_size && code < 13) ++code;
            cc[at + 2] = static_cast<char>(code);
        }
    send(socket, tpkt_frame(cc));

    CotpAssembler assembler(1 << 20);
    int mms_context = MMS_CONTEXT_ID;
    for (;;) {
        std::string tpdu = read_tpkt_tpdu(socket);
        if (tpdu.empty()) return;
        note_client(tpdu);
        CotpTpdu dt = parse_cotp(tpdu);
        // TPDUs other than data are skipped, and a segment that does not complete a message only
        // adds to the assembler.
        if (dt.kind != CotpKind::data || !assembler.add(dt)) continue;
        std::string message = assembler.take();
        Spdu spdu = parse_spdu(message);
        if (spdu.kind == SpduKind::connect) {
            // The client chooses the presentation context id, so later answers must use its value
            // and not the recorded one.
            mms_context = parse_association_request(message).mms_context_id;
            send(socket, cotp_data_frames(accept_message_, tpdu_size));
            continue;
        }
        IncomingMessage in = classify_message(message);
        if (in.kind == MessageKind::release_request) {
            send(socket, cotp_data_frames(release_response_, tpdu_size));
            return;
        }
        if (in.kind != MessageKind::mms_pdu) return;
        MmsPdu pdu = parse_mms_pdu(in.mms_pdu);
        std::string answer;
        if (pdu.kind == PduKind::conclude_request) {
            answer = conclude_response_;
        } else if (pdu.kind == PduKind::confirmed_request) {
            std::string key = request_key(std::string(in.mms_pdu));
            {
                std::lock_guard lock(mutex_);
                ++requests_;
            }
            // The first recorded match wins, so a request repeated by the client gets the same
            // response each time. The invoke id is replaced because the client's numbering need
            // not follow the recording.
            for (const auto& [k, response] : responses_)
                if (k == key) {
                    answer = with_invoke_id(response, pdu.invoke_id);
                    break;
                }
            // The key is noted before the return ends the connection, so a test can read from
            // unmatched() which request failed.
            if (answer.empty()) {
                std::lock_guard lock(mutex_);
                unmatched_.push_back(key);
                return;
            }
        } else {
            return;
        }
        // The answer is wrapped for the negotiated context and split into data TPDUs of at most
        // the agreed size.
        send(socket, cotp_data_frames(mms_message(answer, mms_context), tpdu_size));
    }
}

}  // namespace kvx::test
