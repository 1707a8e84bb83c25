/*
 * Joins the session, presentation, ACSE and MMS layers into whole messages. Building runs from the
 * MMS PDU outwards, parsing from the session layer inwards, with the kind checked at each step
 * before going deeper. A client pairs association_request with parse_association_response; a
 * server pairs parse_association_request with association_response and keeps the context ids of
 * the request for its later messages.
 */
#include "kvx/mms/association.hpp"

#include "kvx/mms/acse.hpp"
#include "kvx/mms/iso_presentation.hpp"
#include "kvx/mms/iso_session.hpp"
#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {

std::string association_request(const InitiateParameters& proposed) {
    return session_connect(presentation_connect(acse_aarq(encode_initiate_request(proposed))));
}

InitiateParameters parse_association_response(std::string_view message) {
    Spdu spdu = parse_spdu(message);
    // Refuse and abort are tested before the general mismatch so that the caller learns which of
    // them ended the attempt.
    if (spdu.kind == SpduKind::refuse) throw MmsError("Association refused by the server (session layer)");
    if (spdu.kind == SpduKind::abort) throw MmsError("Association aborted by the server");
    if (spdu.kind != SpduKind::accept) throw MmsError("Unexpected answer to the association request");
    AcseApdu aare = parse_acse(parse_presentation_accept(spdu.user_data));
    if (aare.kind != AcseKind::aare) throw MmsError("Unexpected ACSE answer to the association request");
    // Tested before the user information is parsed, so a rejection is reported with its result
    // code and not as a malformed MMS PDU.
    if (aare.result != 0)
        throw MmsError("Association rejected by the server (ACSE result " + std::to_string(aare.result) + ")");
    MmsPdu pdu = parse_mms_pdu(aare.user_information);
    // ACSE may accept while MMS still declines, so an accepted AARE alone does not prove a usable
    // association.
    if (pdu.kind == PduKind::initiate_error) throw MmsError("MMS Initiate refused by the server");
    if (pdu.kind != PduKind::initiate_response) throw MmsError("Association accepted without an MMS Initiate response");
    return decode_initiate(pdu.body);
}

AssociationRequest parse_association_request(std::string_view message) {
    Spdu spdu = parse_spdu(message);
    if (spdu.kind != SpduKind::connect) throw MmsError("Expected a session CONNECT");
    PresentationConnect cp = parse_presentation_connect(spdu.user_data);
    AcseApdu aarq = parse_acse(cp.acse_pdu);
    if (aarq.kind != AcseKind::aarq) throw MmsError("Expected an ACSE association request");
    MmsPdu pdu = parse_mms_pdu(aarq.user_information);
    if (pdu.kind != PduKind::initiate_request) throw MmsError("Association request without an MMS Initiate");
    // The ids are the client's own choice; association_response must answer in its ACSE context.
    return {cp.acse_context_id, cp.mms_context_id, decode_initiate(pdu.body)};
}

std::string association_response(const AssociationRequest& request, const InitiateParameters& granted) {
    return session_accept(
        presentation_accept(request.acse_context_id, acse_aare(true, encode_initiate_response(granted))));
}

std::string mms_message(std::string_view mms_pdu, int context_id) {
    return session_data(presentation_data(context_id, mms_pdu));
}

// The client can use the fixed id because presentation_connect proposed it; the server side has to
// pass the id it received.
std::string release_request() { return session_finish(presentation_data(ACSE_CONTEXT_ID, acse_rlrq())); }

std::string release_response(int acse_context_id) {
    return session_disconnect(presentation_data(acse_context_id, acse_rlre()));
}

// Unwraps data messages only. Release, abort and refuse are told by the session kind alone, and
// their contents are not parsed.
IncomingMessage classify_message(std::string_view message) {
    Spdu spdu = parse_spdu(message);
    IncomingMessage m;
    switch (spdu.kind) {
        case SpduKind::data: {
            PresentationData data = parse_presentation_data(spdu.user_data);
            // The context id is handed on unchecked, so a caller that cares must compare it with
            // the MMS context.
            m.kind = MessageKind::mms_pdu;
            m.context_id = data.context_id;
            m.mms_pdu = data.pdv;
            return m;
        }
        case SpduKind::finish: m.kind = MessageKind::release_request; return m;
        case SpduKind::disconnect: m.kind = MessageKind::release_response; return m;
        case SpduKind::abort: m.kind = MessageKind::abort; return m;
        case SpduKind::refuse: m.kind = MessageKind::refuse; return m;
        // Other kinds, such as a second CONNECT, keep the kind a new IncomingMessage starts with.
        default: return m;
    }
}

}  // namespace kvx::mms
