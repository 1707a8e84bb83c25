#pragma once
// The upper-layer stack of one MMS association, composed from the session,
// presentation and ACSE layers: what each end sends to associate, to carry
// one MMS PDU, to release, and how an incoming COTP message is classified.
#include <string>
#include <string_view>

#include "kvx/mms/mms_pdu.hpp"

namespace kvx::mms {

/// Client: session CONNECT / presentation CP / AARQ / MMS Initiate request.
std::string association_request(const InitiateParameters& proposed);
/// Client: the server's Initiate response from its ACCEPT. Throws MmsError
/// with the reason when the server refused, rejected or aborted.
InitiateParameters parse_association_response(std::string_view message);

/// Server: what a client's CONNECT asks for.
struct AssociationRequest {
    int acse_context_id = 0;
    int mms_context_id = 0;
    InitiateParameters initiate;
};
AssociationRequest parse_association_request(std::string_view message);
std::string association_response(const AssociationRequest& request, const InitiateParameters& granted);

/// One MMS PDU in session data transfer and presentation user data.
std::string mms_message(std::string_view mms_pdu, int context_id = 3);
/// Client: session FINISH with ACSE RLRQ.
std::string release_request();
/// Server: session DISCONNECT with ACSE RLRE.
std::string release_response(int acse_context_id);

enum class MessageKind { mms_pdu, release_request, release_response, abort, refuse, other };

struct IncomingMessage {
    MessageKind kind = MessageKind::other;
    int context_id = 0;
    std::string_view mms_pdu;  // for kind mms_pdu
};
IncomingMessage classify_message(std::string_view message);

}  // namespace kvx::mms
