/*
 * Serves one MMS client over asynchronous reads and writes. start loads the model, then read_frame
 * reads a header and a body in turn; handle_tpdu takes off the transport layer and passes complete
 * messages to handle_message. Replies go through send into a queue that write_next empties one
 * entry at a time. A frame is handled before the next read begins, so tpdu_ is not overwritten
 * while in use, and each pending operation holds a shared pointer that keeps the session alive.
 */
#include "sim_mms_session.hpp"

#include <algorithm>

#include "kvx/mms/association.hpp"
#include "kvx/mms/mms_error.hpp"
#include "sim_device.hpp"
#include "sim_mms_service.hpp"

namespace kvx::sim {

namespace {

// The largest MMS PDU this device accepts and sends.
constexpr std::int64_t MAX_PDU_SIZE = 65000;
// The 1024 octets above the largest PDU leave room for the layers wrapped around it in a
// reassembled message.
constexpr std::size_t MESSAGE_LIMIT = MAX_PDU_SIZE + 1024;

}  // namespace

MmsSession::MmsSession(asio::ip::tcp::socket socket, std::filesystem::path cid)
    : socket_(std::move(socket)), cid_(std::move(cid)), assembler_(MESSAGE_LIMIT) {}

void MmsSession::start() {
    try {
        model_ = std::make_shared<const SimMmsModel>(load_sim_mms_model(cid_));
    } catch (const std::exception& e) {
        end(std::string("cannot serve the CID: ") + e.what());
        return;
    }
    trace("mms: client connected, serving " + model_->ied_name + " (" + std::to_string(model_->domains.size()) +
          " logical devices)");
    read_frame();
}

void MmsSession::abort() {
    std::error_code ec;
    socket_.close(ec);
}

void MmsSession::end(const std::string& why) {
    trace("mms: " + why);
    abort();
}

void MmsSession::read_frame() {
    auto self = shared_from_this();
    asio::async_read(socket_, asio::buffer(header_), [this, self](std::error_code ec, std::size_t) {
        if (ec) return abort();
        std::size_t length = 0;
        try {
            length = mms::tpkt_frame_length(std::string_view(header_, sizeof header_));
        } catch (const mms::MmsError& e) {
            return end(e.what());
        }
        // The length counts the 4-octet header already read: a frame of 22 leaves 18 octets to
        // fetch.
        tpdu_.assign(length - mms::TPKT_HEADER_SIZE, '\0');
        asio::async_read(socket_, asio::buffer(tpdu_), [this, self](std::error_code ec2, std::size_t) {
            if (ec2) return abort();
            try {
                handle_tpdu(tpdu_);
            } catch (const mms::MmsError& e) {
                return end(std::string("closing the connection: ") + e.what());
            }
            // handle_tpdu may have closed the socket through end, and then no further read is
            // started.
            if (socket_.is_open()) read_frame();
        });
    });
}

void MmsSession::handle_tpdu(const std::string& tpdu) {
    mms::CotpTpdu t = mms::parse_cotp(tpdu);
    switch (t.kind) {
        case mms::CotpKind::connection_request:
            // A request that names no size (0) counts as the default; the smaller of that and our
            // own limit is kept for cutting later data into frames.
            tpdu_size_ = std::min(t.tpdu_size ? t.tpdu_size : mms::COTP_DEFAULT_TPDU_SIZE, mms::COTP_PROPOSED_TPDU_SIZE);
            send(mms::tpkt_frame(mms::cotp_connection_confirm(t.src_ref, 1, tpdu_size_, {}, {})));
            return;
        case mms::CotpKind::data:
            if (assembler_.add(t)) handle_message(assembler_.take());
            return;
        default: return end("transport connection ended by the client");
    }
}

void MmsSession::handle_message(const std::string& message) {
    if (!associated_) {
        mms::AssociationRequest request = mms::parse_association_request(message);
        mms::InitiateParameters granted = request.initiate;
        // A proposal of 100000 is granted as 65000, one of 30000 stays; the result is also the
        // limit handed to answer_mms_request.
        granted.max_pdu_size = std::clamp<std::int64_t>(request.initiate.max_pdu_size, 1024, MAX_PDU_SIZE);
        max_pdu_size_ = static_cast<std::size_t>(granted.max_pdu_size);
        mms_context_id_ = request.mms_context_id;
        acse_context_id_ = request.acse_context_id;
        associated_ = true;
        send(mms::cotp_data_frames(mms::association_response(request, granted), tpdu_size_));
        return;
    }
    mms::IncomingMessage in = mms::classify_message(message);
    if (in.kind == mms::MessageKind::release_request) {
        trace("mms: association released");
        // The close waits until this response is written; a direct abort here would lose it.
        send(mms::cotp_data_frames(mms::release_response(acse_context_id_), tpdu_size_), true);
        return;
    }
    if (in.kind != mms::MessageKind::mms_pdu) return end("association ended by the client");
    mms::MmsPdu pdu = mms::parse_mms_pdu(in.mms_pdu);
    std::string answer;
    if (pdu.kind == mms::PduKind::confirmed_request) answer = answer_mms_request(*model_, pdu, max_pdu_size_);
    else if (pdu.kind == mms::PduKind::conclude_request) answer = mms::encode_conclude_response();
    else return;
    send(mms::cotp_data_frames(mms::mms_message(answer, mms_context_id_), tpdu_size_));
}

void MmsSession::send(std::string frames, bool close_after) {
    outgoing_.emplace_back(std::move(frames), close_after);
    // Only an entry that finds the queue empty starts a write, since two async_write calls must
    // not overlap on one socket; later ones are picked up by write_next.
    if (outgoing_.size() == 1) write_next();
}

void MmsSession::write_next() {
    auto self = shared_from_this();
    // The buffer points into the front entry, which stays in place while send appends to the deque
    // and is popped only once the write has ended.
    asio::async_write(socket_, asio::buffer(outgoing_.front().first), [this, self](std::error_code ec, std::size_t) {
        const bool close_after = outgoing_.front().second;
        outgoing_.pop_front();
        if (ec || close_after) return abort();
        if (!outgoing_.empty()) write_next();
    });
}

}  // namespace kvx::sim
