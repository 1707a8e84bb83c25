/*
 * Runs the client side of an MMS association over one TCP connection. connect() sets up transport
 * and association in turn and settles the size limits that later sending and receiving obey. The
 * service methods all go through request(), which sends one message and waits for its answer, so
 * one request is outstanding at a time. Protocol and network failures during an exchange close the
 * connection, while a service error reported by the server leaves it open. conclude() ends the
 * association in an orderly way before closing.
 */
#include "kvx/mms/mms_connection.hpp"

#include "kvx/mms/association.hpp"
#include "kvx/mms/iso_transport.hpp"
#include "kvx/mms/mms_error.hpp"
#include "kvx/net/net_error.hpp"
#include "kvx/net/timed_connection.hpp"

namespace kvx::mms {

namespace {

// Room for the session, presentation and MMS headers around a PDU of the
// negotiated size.
constexpr std::size_t UPPER_LAYER_OVERHEAD = 1024;
// Before the association, only the association messages cross.
constexpr std::size_t ASSOCIATION_MESSAGE_LIMIT = 8192;
constexpr std::uint16_t LOCAL_REFERENCE = 1;
// Holds a zero octet first, hence the explicit count. The same selector serves as calling and
// called one.
const std::string TSEL("\x00\x01", 2);

}  // namespace

MmsConnection::MmsConnection(MmsClientOptions options) : options_(options) {}

// Closes only the TCP connection; an orderly end needs conclude() beforehand.
MmsConnection::~MmsConnection() { close(); }

bool MmsConnection::is_open() const { return tcp_ && tcp_->is_open(); }

// Keeps the tcp_ object, so is_open() can still be asked afterwards, and does nothing before the
// first connect(). A later connect() replaces the object.
void MmsConnection::close() noexcept {
    if (tcp_) tcp_->close();
}

// Never returns normally. Callers rely on this and go on after the check without a return of their
// own.
void MmsConnection::fail(const std::string& text) {
    close();
    throw MmsError(text);
}

// On failure the connection is closed and an MmsError is thrown, with network errors turned into
// that type. A fail() inside the try block also passes through the MmsError handler, which closes
// again and rethrows.
void MmsConnection::connect(const std::string& host, int port) {
    tcp_ = std::make_unique<net::TimedConnection>(options_.connect_timeout);
    try {
        tcp_->connect(host, port);
        tcp_->start_exchange();  // the association shares the connect time limit
        // Both limits are set back to their starting values because the object may have been
        // connected before with other negotiated ones.
        tpdu_size_ = COTP_DEFAULT_TPDU_SIZE;
        max_message_ = ASSOCIATION_MESSAGE_LIMIT;
        // Counted by hand, since this request is framed here and does not pass through
        // send_message().
        ++round_trips_;
        tcp_->write_all(tpkt_frame(cotp_connection_request(LOCAL_REFERENCE, COTP_PROPOSED_TPDU_SIZE, TSEL, TSEL)));
        CotpTpdu cc = parse_cotp(receive_frame());
        if (cc.kind == CotpKind::disconnect_request) fail("Transport connection refused by the server");
        if (cc.kind != CotpKind::connection_confirm) fail("Unexpected answer to the transport connection request");
        // parse_cotp() leaves the size to this check: 0 is taken as no size given and means the
        // default. A server that names more than was proposed is held to the proposal.
        tpdu_size_ = cc.tpdu_size == 0 ? COTP_DEFAULT_TPDU_SIZE : std::min(cc.tpdu_size, COTP_PROPOSED_TPDU_SIZE);
        InitiateParameters proposed = client_initiate_parameters();
        send_message(association_request(proposed));
        negotiated_ = parse_association_response(receive_message());
        // A size that is missing, negative or above the proposal is replaced by the proposed one.
        // The conversion to an unsigned size below depends on the value being positive.
        if (negotiated_.max_pdu_size <= 0 || negotiated_.max_pdu_size > proposed.max_pdu_size)
            negotiated_.max_pdu_size = proposed.max_pdu_size;
        // A negotiated size of 65000 gives a message limit of 66024 octets.
        max_message_ = static_cast<std::size_t>(negotiated_.max_pdu_size) + UPPER_LAYER_OVERHEAD;
        // Until here the connect timeout was in force; from now on each request has its own limit.
        tcp_->set_timeout(options_.request_timeout);
    } catch (const net::NetError& e) {
        fail(e.kind == net::NetErrorKind::closed ? "Connection closed by the server during the association"
                                                 : e.what());
    } catch (const MmsError&) {
        close();
        throw;
    }
}

// Adds one to the count per message, however many TPDUs it is cut into, as all of them go out in a
// single write.
void MmsConnection::send_message(std::string_view message) {
    ++round_trips_;
    tcp_->write_all(cotp_data_frames(message, tpdu_size_));
}

// Reads the fixed header first to learn the frame length, then exactly the rest, so that the
// stream stands at the start of the next frame. The result is the TPDU without the TPKT header.
std::string MmsConnection::receive_frame() {
    char header[TPKT_HEADER_SIZE];
    tcp_->read_exact(header, sizeof header);
    std::size_t length = tpkt_frame_length(std::string_view(header, sizeof header));
    std::string tpdu(length - TPKT_HEADER_SIZE, '\0');
    tcp_->read_exact(tpdu.data(), tpdu.size());
    return tpdu;
}

std::string MmsConnection::receive_message() {
    // A new assembler per message means nothing is left over from an earlier, broken one. It takes
    // the limit in force now: the small one during the association, the negotiated one later.
    CotpAssembler assembler(max_message_);
    for (;;) {
        std::string frame = receive_frame();
        CotpTpdu tpdu = parse_cotp(frame);
        if (tpdu.kind == CotpKind::disconnect_request || tpdu.kind == CotpKind::error)
            fail("Transport connection ended by the server");
        if (tpdu.kind != CotpKind::data) fail("Unexpected transport PDU from the server");
        if (assembler.add(tpdu)) return assembler.take();
    }
}

// Sends one confirmed request and returns the matching response. Its variant index is checked
// against that of the request, which is why the callers can use std::get without testing the type.
ServiceResponse MmsConnection::request(const ServiceRequest& request) {
    if (!is_open()) throw MmsError("Not connected");
    // The number is used up even if sending fails, so a retry gets a different one.
    const std::uint32_t invoke_id = next_invoke_id_++;
    try {
        // Called once per request: messages skipped in the loop below do not begin a new exchange.
        tcp_->start_exchange();
        send_message(mms_message(encode_confirmed_request(invoke_id, request)));
        for (;;) {
            std::string message = receive_message();
            IncomingMessage in = classify_message(message);
            if (in.kind == MessageKind::abort) fail("Association aborted by the server");
            if (in.kind != MessageKind::mms_pdu) fail("Unexpected session message from the server");
            MmsPdu pdu = parse_mms_pdu(in.mms_pdu);
            if (pdu.kind == PduKind::unconfirmed) continue;  // reports the server may send at any time
            if (pdu.kind == PduKind::reject) fail("Request rejected by the server (MMS reject)");
            if (pdu.kind == PduKind::conclude_request) fail("The server ended the association");
            if (pdu.kind != PduKind::confirmed_response && pdu.kind != PduKind::confirmed_error)
                fail("Unexpected MMS PDU from the server");
            // A foreign invoke id means requests and answers are out of step, so the connection is
            // given up instead of reading on.
            if (pdu.invoke_id != invoke_id) fail("Response to an unknown request (invoke id mismatch)");
            if (pdu.kind == PduKind::confirmed_error) throw MmsServiceError(pdu.error_class, pdu.error_code);
            ServiceResponse response = decode_service_response(pdu.service);
            // Both variants list the services in the same order.
            if (response.index() != request.index()) fail("Response of another service than the request");
            return response;
        }
    } catch (const net::NetError& e) {
        fail(e.kind == net::NetErrorKind::closed ? "Connection closed by the server" : e.what());
    } catch (const MmsServiceError&) {
        // The server gave a complete answer that refuses just this service, so the connection
        // stays open for further requests, unlike in the next handler.
        throw;
    } catch (const MmsError&) {
        close();
        throw;
    }
}

// Collects the list in parts, asking each time for what follows the last name received. If the
// first part is a, b with more to come, the second request continues after b. A part that is empty
// or ends in b again would repeat that request, so it fails. The total is checked before a part is
// added, and exceeding it closes the connection.
std::vector<std::string> MmsConnection::get_name_list(ObjectClass object_class, const std::string& domain) {
    std::vector<std::string> names;
    GetNameListRequest r{object_class, domain, std::nullopt};
    for (;;) {
        auto part = std::get<GetNameListResponse>(request(r));
        if (names.size() + part.names.size() > options_.max_names)
            fail("Name list longer than " + std::to_string(options_.max_names) + " names");
        names.insert(names.end(), std::make_move_iterator(part.names.begin()), std::make_move_iterator(part.names.end()));
        if (!part.more_follows) return names;
        // Each part must advance, or the server would keep us asking forever.
        if (names.empty() || (r.continue_after && *r.continue_after == names.back()))
            fail("Name list does not advance although more names follow");
        r.continue_after = names.back();
    }
}

AccessResult MmsConnection::read(const ObjectName& variable) {
    auto r = std::get<ReadResponse>(request(ReadRequest{{variable}, {}}));
    // One variable was asked for, so front() below is valid only with exactly one result.
    if (r.results.size() != 1) fail("Read response with " + std::to_string(r.results.size()) + " results for one variable");
    return std::move(r.results.front());
}

std::vector<AccessResult> MmsConnection::read_list(const std::vector<ObjectName>& variables) {
    // The response is a temporary, so its results are moved out instead of copied.
    return std::move(std::get<ReadResponse>(request(ReadRequest{variables, {}})).results);
}

GetVariableAccessAttributesResponse MmsConnection::get_variable_access_attributes(const ObjectName& variable) {
    return std::get<GetVariableAccessAttributesResponse>(request(GetVariableAccessAttributesRequest{variable}));
}

GetNamedVariableListAttributesResponse MmsConnection::get_named_variable_list_attributes(const ObjectName& list) {
    return std::get<GetNamedVariableListAttributesResponse>(request(GetNamedVariableListAttributesRequest{list}));
}

IdentifyResponse MmsConnection::identify() { return std::get<IdentifyResponse>(request(IdentifyRequest{})); }

// Ends in two steps: the MMS conclude first, and only after a positive answer the release of the
// association. Any other answer goes straight to closing. Standard exceptions are swallowed, so
// the connection ends up closed whether or not the server cooperates.
void MmsConnection::conclude() {
    if (!is_open()) return;
    try {
        tcp_->start_exchange();
        send_message(mms_message(encode_conclude_request()));
        const std::string answer = receive_message();
        IncomingMessage in = classify_message(answer);
        if (in.kind == MessageKind::mms_pdu && parse_mms_pdu(in.mms_pdu).kind == PduKind::conclude_response) {
            tcp_->start_exchange();
            send_message(release_request());
            // Waits for the answer to the release before closing; what it says makes no
            // difference.
            classify_message(receive_message());
        }
    } catch (const std::exception&) {
        // The read is complete; a server that ends the association untidily loses nothing.
    }
    close();
}

}  // namespace kvx::mms
