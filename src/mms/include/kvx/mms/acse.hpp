#pragma once
// ACSE (ISO 8650): the association request and response that carry the MMS
// Initiate PDUs in their user information, the release request and
// response, and the abort.
#include <string>
#include <string_view>

namespace kvx::mms {

inline constexpr const char* MMS_APPLICATION_CONTEXT = "1.0.9506.2.3";

enum class AcseKind { aarq, aare, rlrq, rlre, abrt };

struct AcseApdu {
    AcseKind kind = AcseKind::abrt;
    int result = 0;                      // AARE: 0 accepted, 1 rejected permanent, 2 rejected transient
    std::string_view user_information;   // the MMS PDU of AARQ or AARE, when present
};

/// Throws MmsError for anything that is not one of the five APDUs.
AcseApdu parse_acse(std::string_view bytes);

std::string acse_aarq(std::string_view mms_pdu);
std::string acse_aare(bool accepted, std::string_view mms_pdu);
std::string acse_rlrq();
std::string acse_rlre();

}  // namespace kvx::mms
