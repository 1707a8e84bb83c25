/*
 * Carries ACSE and MMS PDUs through the ISO presentation layer. Connect and accept are SETs
 * holding a mode selector and the normal-mode parameters, with the ACSE PDU inside as user data;
 * later messages are bare user data. Both forms share presentation_data for writing and
 * parse_pdv_list for reading. A context id in front of each value tells whether it belongs to ACSE
 * or MMS, and the connect message is where those ids are agreed.
 */
#include "kvx/mms/iso_presentation.hpp"

#include "kvx/mms/ber.hpp"
#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {

namespace {

constexpr BerTag FULLY_ENCODED_DATA = ber_application_c(1);
// Shares its tag with MODE_SELECTOR; the enclosing element decides which is meant, so neither may
// be looked for outside its own place.
constexpr BerTag SINGLE_ASN1_TYPE = ber_context_c(0);
constexpr BerTag OCTET_ALIGNED = ber_context(1);
constexpr BerTag MODE_SELECTOR = ber_context_c(0);
constexpr BerTag NORMAL_MODE_PARAMETERS = ber_context_c(2);
constexpr BerTag CALLING_SELECTOR = ber_context(1);
constexpr BerTag CALLED_SELECTOR = ber_context(2);
constexpr BerTag RESPONDING_SELECTOR = ber_context(3);
constexpr BerTag CONTEXT_DEFINITION_LIST = ber_context_c(4);
constexpr BerTag CONTEXT_RESULT_LIST = ber_context_c(5);

/// The first PDV of fully-encoded data (the contents of its PDV list).
PresentationData parse_pdv_list(std::string_view contents) {
    BerReader list(contents, "presentation data");
    // Reads the first entry alone; further PDVs in the list are ignored.
    BerReader pdv(list.expect(BER_SEQUENCE).value, "presentation data");
    BerTlv tlv;
    pdv.next_if(BER_OID, tlv);  // transfer syntax name, optional
    PresentationData data;
    data.context_id = static_cast<int>(ber_to_integer(pdv.expect(BER_INTEGER)));
    BerTlv value = pdv.next();
    // Both accepted encodings hold the PDU octets directly, so they are handled alike; the
    // bit-string form is refused.
    if (!(value.tag == SINGLE_ASN1_TYPE) && !(value.tag == OCTET_ALIGNED))
        throw MmsError("Malformed presentation data: unsupported encoding of the value");
    data.pdv = value.value;
    return data;
}

// The explicit length is needed: the text starts with a NUL, so a plain C string would be empty.
const std::string SELECTOR("\x00\x00\x00\x01", 4);

// Mode 1 is normal mode, the one that uses the parameters in element [2].
std::string normal_mode() { return ber_element(MODE_SELECTOR, ber_integer(ber_context(0), 1)); }

// Ties an id to an abstract syntax and offers BER as the single transfer syntax.
std::string context_definition(int id, const char* abstract_syntax) {
    return ber_element(BER_SEQUENCE, ber_integer(BER_INTEGER, id) + ber_oid(BER_OID, abstract_syntax) +
                                         ber_element(BER_SEQUENCE, ber_oid(BER_OID, BER_TRANSFER_SYNTAX)));
}

// Result 0 means acceptance; the transfer syntax chosen for the context follows it.
std::string acceptance() {
    return ber_element(BER_SEQUENCE, ber_integer(ber_context(0), 0) + ber_oid(ber_context(1), BER_TRANSFER_SYNTAX));
}

/// The normal-mode parameters of a CP or CPA set.
BerTlv normal_mode_parameters(std::string_view bytes, const char* what) {
    BerReader top(bytes, what);
    BerTlv set = top.expect(BER_SET);
    BerReader fields(set.value, what);
    BerTlv tlv;
    // Searches instead of expecting a fixed position, since the elements of a SET may come in any
    // order.
    while (!fields.at_end()) {
        tlv = fields.next();
        if (tlv.tag == NORMAL_MODE_PARAMETERS) return tlv;
    }
    throw MmsError(std::string("Malformed ") + what + ": no normal-mode parameters");
}

}  // namespace

std::string presentation_data(int context_id, std::string_view pdv) {
    return ber_element(FULLY_ENCODED_DATA,
                       ber_element(BER_SEQUENCE, ber_integer(BER_INTEGER, context_id) + ber_element(SINGLE_ASN1_TYPE, pdv)));
}

PresentationData parse_presentation_data(std::string_view bytes) {
    BerReader top(bytes, "presentation data");
    // No SET stands around the data once the connection is up, so this must not be given a connect
    // or accept message.
    return parse_pdv_list(top.expect(FULLY_ENCODED_DATA).value);
}

std::string presentation_connect(std::string_view acse_pdu) {
    std::string params = ber_element(CALLING_SELECTOR, SELECTOR) + ber_element(CALLED_SELECTOR, SELECTOR) +
                         ber_element(CONTEXT_DEFINITION_LIST, context_definition(ACSE_CONTEXT_ID, ACSE_ABSTRACT_SYNTAX) +
                                                                  context_definition(MMS_CONTEXT_ID, MMS_ABSTRACT_SYNTAX)) +
                         presentation_data(ACSE_CONTEXT_ID, acse_pdu);
    return ber_element(BER_SET, normal_mode() + ber_element(NORMAL_MODE_PARAMETERS, params));
}

PresentationConnect parse_presentation_connect(std::string_view bytes) {
    BerReader params = normal_mode_parameters(bytes, "presentation connect").children();
    PresentationConnect result;
    BerTlv tlv;
    while (!params.at_end()) {
        tlv = params.next();
        if (tlv.tag == CONTEXT_DEFINITION_LIST) {
            BerReader list(tlv.value, "presentation context list");
            while (!list.at_end()) {
                BerReader def(list.expect(BER_SEQUENCE).value, "presentation context");
                int id = static_cast<int>(ber_to_integer(def.expect(BER_INTEGER)));
                std::string syntax = ber_to_oid(def.expect(BER_OID));
                // Contexts are matched by syntax, not by position or number, so a client may
                // choose its own ids and order. Other syntaxes are passed over, and a repeated one
                // overwrites the earlier id.
                if (syntax == ACSE_ABSTRACT_SYNTAX) result.acse_context_id = id;
                if (syntax == MMS_ABSTRACT_SYNTAX) result.mms_context_id = id;
            }
        } else if (tlv.tag == FULLY_ENCODED_DATA) {
            result.acse_pdu = parse_pdv_list(tlv.value).pdv;
        }
    }
    // Zero stands for "not found", so a context proposed with id 0 is refused as well.
    if (result.acse_context_id == 0 || result.mms_context_id == 0)
        throw MmsError("Presentation connect without the ACSE and MMS contexts");
    return result;
}

std::string presentation_accept(int acse_context_id, std::string_view acse_pdu) {
    // Results carry no id: they answer the proposed contexts by position, and the two here match
    // the two that presentation_connect defines.
    std::string params = ber_element(RESPONDING_SELECTOR, SELECTOR) +
                         ber_element(CONTEXT_RESULT_LIST, acceptance() + acceptance()) +
                         presentation_data(acse_context_id, acse_pdu);
    return ber_element(BER_SET, normal_mode() + ber_element(NORMAL_MODE_PARAMETERS, params));
}

std::string_view parse_presentation_accept(std::string_view bytes) {
    // A rejection is a SEQUENCE (0x30) where an accept is a SET (0x31). Tested first, or it would
    // be reported as an unexpected element.
    if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0x30)
        throw MmsError("Association refused by the server (presentation layer)");
    BerReader params = normal_mode_parameters(bytes, "presentation accept").children();
    std::string_view acse;
    BerTlv tlv;
    while (!params.at_end()) {
        tlv = params.next();
        if (tlv.tag == CONTEXT_RESULT_LIST) {
            BerReader list(tlv.value, "presentation context results");
            while (!list.at_end()) {
                BerReader result(list.expect(BER_SEQUENCE).value, "presentation context result");
                // One context that is not accepted fails the whole association, because both ACSE
                // and MMS are needed.
                if (ber_to_integer(result.expect(ber_context(0))) != 0)
                    throw MmsError("Association refused by the server: presentation context not accepted");
            }
        } else if (tlv.tag == FULLY_ENCODED_DATA) {
            acse = parse_pdv_list(tlv.value).pdv;
        }
    }
    // Covers both missing user data and an empty value. The returned view points into `bytes`.
    if (acse.empty()) throw MmsError("Presentation accept without an ACSE response");
    return acse;
}

}  // namespace kvx::mms
