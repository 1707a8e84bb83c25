/*
 * Wraps MMS PDUs in the ACSE association, release and response PDUs and takes them out again. The
 * builders nest BER elements from the inside out; parse_acse reads the outer tag for the kind,
 * then walks the fields once. user_information and parse_user_information are two halves of one
 * layout, so a change to one needs the same change in the other.
 */
#include "kvx/mms/acse.hpp"

#include "kvx/mms/ber.hpp"
#include "kvx/mms/iso_presentation.hpp"
#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {

namespace {

constexpr BerTag AARQ = ber_application_c(0), AARE = ber_application_c(1), RLRQ = ber_application_c(2),
                 RLRE = ber_application_c(3), ABRT = ber_application_c(4);
constexpr BerTag APPLICATION_CONTEXT = ber_context_c(1);
constexpr BerTag USER_INFORMATION = ber_context_c(30);
constexpr BerTag AARE_RESULT = ber_context_c(2);

// The AP titles and AE qualifiers an IEC 61850 client conventionally uses.
const char* const CALLED_AP_TITLE = "1.1.1.999.1";
const char* const CALLING_AP_TITLE = "1.1.1.999";
constexpr int AE_QUALIFIER = 12;

std::string user_information(std::string_view mms_pdu) {
    std::string external = ber_integer(BER_INTEGER, MMS_CONTEXT_ID) + ber_element(ber_context_c(0), mms_pdu);
    return ber_element(USER_INFORMATION, ber_element(BER_EXTERNAL, external));
}

// The returned view points into `contents`, so the received buffer must outlive it.
std::string_view parse_user_information(std::string_view contents) {
    BerReader outer(contents, "ACSE user information");
    BerReader external(outer.expect(BER_EXTERNAL).value, "ACSE user information");
    BerTlv tlv;
    // next_if leaves the reader in place when the tag differs, so either reference may be absent,
    // but the OID has to be tried before the INTEGER.
    external.next_if(BER_OID, tlv);      // direct reference, optional
    external.next_if(BER_INTEGER, tlv);  // indirect reference (the presentation context)
    return external.expect(ber_context_c(0)).value;
}

}  // namespace

AcseApdu parse_acse(std::string_view bytes) {
    BerReader top(bytes, "ACSE PDU");
    BerTlv apdu = top.next();
    AcseApdu result;
    if (apdu.tag == AARQ) result.kind = AcseKind::aarq;
    else if (apdu.tag == AARE) result.kind = AcseKind::aare;
    else if (apdu.tag == RLRQ) result.kind = AcseKind::rlrq;
    else if (apdu.tag == RLRE) result.kind = AcseKind::rlre;
    else if (apdu.tag == ABRT) result.kind = AcseKind::abrt;
    else throw MmsError("Unknown ACSE PDU");
    // Fields with other tags, such as the application context name and the titles, are skipped
    // without a check.
    BerReader fields(apdu.value, "ACSE PDU");
    while (!fields.at_end()) {
        BerTlv f = fields.next();
        // The kind must be tested too: context tag 2 is the result in an AARE but the called AP
        // title in an AARQ, which holds an OID and would fail as an INTEGER.
        if (f.tag == AARE_RESULT && result.kind == AcseKind::aare) {
            BerReader r(f.value, "ACSE result");
            result.result = static_cast<int>(ber_to_integer(r.expect(BER_INTEGER)));
        } else if (f.tag == USER_INFORMATION) {
            result.user_information = parse_user_information(f.value);
        }
    }
    return result;
}

std::string acse_aarq(std::string_view mms_pdu) {
    std::string fields = ber_element(APPLICATION_CONTEXT, ber_oid(BER_OID, MMS_APPLICATION_CONTEXT)) +
                         ber_element(ber_context_c(2), ber_oid(BER_OID, CALLED_AP_TITLE)) +
                         ber_element(ber_context_c(3), ber_integer(BER_INTEGER, AE_QUALIFIER)) +
                         ber_element(ber_context_c(6), ber_oid(BER_OID, CALLING_AP_TITLE)) +
                         ber_element(ber_context_c(7), ber_integer(BER_INTEGER, AE_QUALIFIER)) +
                         user_information(mms_pdu);
    return ber_element(AARQ, fields);
}

std::string acse_aare(bool accepted, std::string_view mms_pdu) {
    // Result 0 means accepted, 1 rejected permanently; the [3] element is the source diagnostic,
    // here service user with value 0 (null).
    std::string fields = ber_element(APPLICATION_CONTEXT, ber_oid(BER_OID, MMS_APPLICATION_CONTEXT)) +
                         ber_element(AARE_RESULT, ber_integer(BER_INTEGER, accepted ? 0 : 1)) +
                         ber_element(ber_context_c(3), ber_element(ber_context_c(1), ber_integer(BER_INTEGER, 0))) +
                         user_information(mms_pdu);
    return ber_element(AARE, fields);
}

// Reason 0 is a normal release.
std::string acse_rlrq() { return ber_element(RLRQ, ber_integer(ber_context(0), 0)); }

std::string acse_rlre() { return ber_element(RLRE, ""); }

}  // namespace kvx::mms
