#pragma once
// The ISO 8823 presentation layer, kernel only: the CP/CPA exchange that
// defines two presentation contexts (ACSE and MMS, both in BER), and
// fully-encoded user data that tags every PDU with its context.
#include <string>
#include <string_view>

namespace kvx::mms {

inline constexpr int ACSE_CONTEXT_ID = 1;
inline constexpr int MMS_CONTEXT_ID = 3;
inline constexpr const char* ACSE_ABSTRACT_SYNTAX = "2.2.1.0.1";
inline constexpr const char* MMS_ABSTRACT_SYNTAX = "1.0.9506.2.1";
inline constexpr const char* BER_TRANSFER_SYNTAX = "2.1.1";

/// One presentation data value: which context, and its encoded PDU.
struct PresentationData {
    int context_id = 0;
    std::string_view pdv;
};

/// Fully-encoded data with one PDV (single ASN.1 type).
std::string presentation_data(int context_id, std::string_view pdv);
PresentationData parse_presentation_data(std::string_view bytes);

/// CP-type asking for the ACSE and MMS contexts, carrying `acse_pdu`.
std::string presentation_connect(std::string_view acse_pdu);

/// What a CP-type asked for: the contexts the peer numbered ACSE and MMS,
/// and the ACSE PDU it carries.
struct PresentationConnect {
    int acse_context_id = 0;
    int mms_context_id = 0;
    std::string_view acse_pdu;
};
PresentationConnect parse_presentation_connect(std::string_view bytes);

/// CPA-PPDU accepting both contexts, carrying `acse_pdu`.
std::string presentation_accept(int acse_context_id, std::string_view acse_pdu);
/// The ACSE PDU of a CPA-PPDU. Throws MmsError for a refusal (CPR) or a
/// context the server did not accept.
std::string_view parse_presentation_accept(std::string_view bytes);

}  // namespace kvx::mms
