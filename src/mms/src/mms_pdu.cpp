/*
 * Converts MMS PDUs between BER bytes and the request, response and Initiate structures. Decoding
 * has two stages: parse_mms_pdu reads the envelope, meaning the kind, the invoke id and the raw
 * service element, and the service decoders or decode_initiate then interpret the contents.
 * Encoding goes from the inside out, because a BER element starts with the length of its contents:
 * names and lists are built first, then the service, then the PDU with its invoke id. Malformed or
 * unsupported input is reported by throwing. No state is kept between calls, so matching replies
 * to requests by invoke id is left to the caller.
 */
#include "kvx/mms/mms_pdu.hpp"

#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {

namespace {

// Tag numbers of ConfirmedServiceRequest / ConfirmedServiceResponse.
constexpr std::uint32_t GET_NAME_LIST = 1, IDENTIFY = 2, READ = 4, GET_VARIABLE_ACCESS_ATTRIBUTES = 6,
                        GET_NAMED_VARIABLE_LIST_ATTRIBUTES = 12;

// The Conclude request and response have no contents and use the primitive tag form, while the
// others are constructed. Tags are compared whole, so the form matters as much as the number.
constexpr BerTag CONFIRMED_REQUEST = ber_context_c(0), CONFIRMED_RESPONSE = ber_context_c(1),
                 CONFIRMED_ERROR = ber_context_c(2), UNCONFIRMED = ber_context_c(3), REJECT = ber_context_c(4),
                 INITIATE_REQUEST = ber_context_c(8), INITIATE_RESPONSE = ber_context_c(9),
                 INITIATE_ERROR = ber_context_c(10), CONCLUDE_REQUEST = ber_context(11),
                 CONCLUDE_RESPONSE = ber_context(12), CONCLUDE_ERROR = ber_context_c(13);

std::string text_of(const BerTlv& tlv) { return std::string(tlv.value); }

std::string identifier(std::string_view text) { return ber_element(BER_VISIBLE_STRING, text); }

std::string encode_object_name(const ObjectName& name) {
    // An empty domain means a name of VMD scope, sent as [0] with the bare item. Otherwise [1]
    // holds domain and item as two strings, in that order.
    if (name.domain.empty()) return ber_element(ber_context(0), name.item);
    return ber_element(ber_context_c(1), identifier(name.domain) + identifier(name.item));
}

ObjectName decode_object_name(const BerTlv& tlv) {
    ObjectName name;
    // The VMD form [0] and the association form [2] both hold a bare item and leave the domain
    // empty.
    if (tlv.tag == ber_context(0) || tlv.tag == ber_context(2)) {
        name.item = text_of(tlv);
    } else if (tlv.tag == ber_context_c(1)) {
        BerReader parts(tlv.value, "object name");
        name.domain = text_of(parts.expect(BER_VISIBLE_STRING));
        name.item = text_of(parts.expect(BER_VISIBLE_STRING));
    } else {
        throw MmsError("Malformed object name");
    }
    return name;
}

/// SEQUENCE OF SEQUENCE { variableSpecification name [0] ObjectName, alternateAccess [5] OPTIONAL }
std::string encode_variable_list(const std::vector<ObjectName>& names, std::string_view alternate_access) {
    std::string list;
    for (const ObjectName& n : names) {
        std::string entry = ber_element(ber_context_c(0), encode_object_name(n));
        // The same alternate access goes into each entry, since the encoding has no place for one
        // that covers the whole list.
        if (!alternate_access.empty()) entry += ber_element(ber_context_c(5), alternate_access);
        list += ber_element(BER_SEQUENCE, entry);
    }
    return list;
}

std::vector<ObjectName> decode_variable_list(std::string_view contents, std::string* alternate_access) {
    std::vector<ObjectName> names;
    BerReader list(contents, "variable list");
    while (!list.at_end()) {
        // Each level gets its own reader, limited to the contents of its element, so a bad inner
        // length cannot run into the next entry.
        BerReader entry(list.expect(BER_SEQUENCE).value, "variable list entry");
        BerReader spec(entry.expect(ber_context_c(0)).value, "variable specification");
        names.push_back(decode_object_name(spec.next()));
        BerTlv alt;
        // next_if stands first so that the field is consumed even when the caller passed null and
        // does not want it.
        if (entry.next_if(ber_context_c(5), alt) && alternate_access) *alternate_access += alt.value;
    }
    return names;
}

// Keeps the contents as they arrived, including the leading octet that BER uses to count unused
// bits. The encoder writes them back unchanged, so strings set by hand must include that octet.
std::string bit_string(std::string_view contents) { return std::string(contents); }

std::string encode_initiate(BerTag tag, const InitiateParameters& p) {
    // Request and response share this layout and differ in the outer tag alone. The negotiated
    // details form a nested element under [4].
    std::string detail = ber_integer(ber_context(0), p.version) + ber_element(ber_context(1), p.parameter_cbb) +
                         ber_element(ber_context(2), p.services_supported);
    return ber_element(tag, ber_integer(ber_context(0), p.max_pdu_size) +
                                ber_integer(ber_context(1), p.max_outstanding_calling) +
                                ber_integer(ber_context(2), p.max_outstanding_called) +
                                ber_integer(ber_context(3), p.nesting_level) + ber_element(ber_context_c(4), detail));
}

}  // namespace

InitiateParameters client_initiate_parameters() {
    InitiateParameters p;
    // Parameter CBBs str1, str2, vnam, valt, vlis; the services an IEC 61850 client uses.
    p.parameter_cbb = std::string("\x05\xf1\x00", 3);
    p.services_supported = std::string("\x03\xee\x1c\x00\x00\x04\x08\x00\x00\x79\xef\x18", 12);
    return p;
}

MmsPdu parse_mms_pdu(std::string_view bytes) {
    BerReader top(bytes, "MMS PDU");
    // The service element taken from here is a view into `bytes`, so the buffer has to outlive the
    // later decoding of the service.
    BerTlv pdu = top.next();
    // The input must be exactly one PDU; trailing bytes point to wrong framing and are refused.
    if (!top.at_end()) throw MmsError("Malformed MMS PDU: data after the PDU");
    MmsPdu r;
    r.body = pdu.value;
    if (pdu.tag == CONFIRMED_REQUEST || pdu.tag == CONFIRMED_RESPONSE) {
        r.kind = pdu.tag == CONFIRMED_REQUEST ? PduKind::confirmed_request : PduKind::confirmed_response;
        BerReader fields(pdu.value, "MMS PDU");
        std::uint64_t id = ber_to_unsigned(fields.expect(BER_INTEGER));
        // Checked before the cast, which would otherwise cut a larger id down to one that may
        // belong to another request.
        if (id > UINT32_MAX) throw MmsError("Malformed MMS PDU: invoke id out of range");
        r.invoke_id = static_cast<std::uint32_t>(id);
        // Gives a clear error for a PDU that ends after its invoke id.
        if (fields.at_end()) throw MmsError("Malformed MMS PDU: no service");
        r.service = fields.next();
    } else if (pdu.tag == CONFIRMED_ERROR) {
        r.kind = PduKind::confirmed_error;
        BerReader fields(pdu.value, "MMS error PDU");
        // Error PDUs carry the invoke id under [0], unlike requests and responses, which use a
        // plain INTEGER.
        std::uint64_t id = ber_to_unsigned(fields.expect(ber_context(0)));
        if (id > UINT32_MAX) throw MmsError("Malformed MMS PDU: invoke id out of range");
        r.invoke_id = static_cast<std::uint32_t>(id);
        BerTlv skip;
        fields.next_if(ber_context(1), skip);  // modifier position
        // Expecting [2] here makes an error PDU without a service error fail instead of passing as
        // class 0, code 0.
        r.service = fields.expect(ber_context_c(2));
        BerReader error(r.service.value, "MMS service error");
        BerReader error_class(error.expect(ber_context_c(0)).value, "MMS service error");
        BerTlv c = error_class.next();
        // The class is the tag number and the code is the value: tag [7] holding 2 means class 7,
        // code 2, which service_error_text words as "access: object-non-existent".
        r.error_class = static_cast<int>(c.tag.number);
        r.error_code = static_cast<int>(ber_to_integer(c));
    } else if (pdu.tag == UNCONFIRMED) {
        r.kind = PduKind::unconfirmed;
    } else if (pdu.tag == REJECT) {
        r.kind = PduKind::reject;
        BerReader fields(pdu.value, "MMS reject PDU");
        BerTlv id;
        // The invoke id is optional in a reject. When it is absent, invoke_id keeps its default,
        // so the caller cannot assume it names a request.
        if (fields.next_if(ber_context(0), id)) r.invoke_id = static_cast<std::uint32_t>(ber_to_unsigned(id));
        if (!fields.at_end()) {
            BerTlv reason = fields.next();
            // The reason is split like a service error: the tag number gives the group and the
            // value gives the reason within it.
            r.error_class = static_cast<int>(reason.tag.number);
            r.error_code = static_cast<int>(ber_to_integer(reason));
        }
    } else if (pdu.tag == INITIATE_REQUEST) {
        // Initiate and Conclude PDUs have no invoke id. Their kind is set here, and the contents
        // of an Initiate are left in `body` for decode_initiate.
        r.kind = PduKind::initiate_request;
    } else if (pdu.tag == INITIATE_RESPONSE) {
        r.kind = PduKind::initiate_response;
    } else if (pdu.tag == INITIATE_ERROR) {
        r.kind = PduKind::initiate_error;
    } else if (pdu.tag == CONCLUDE_REQUEST) {
        r.kind = PduKind::conclude_request;
    } else if (pdu.tag == CONCLUDE_RESPONSE) {
        r.kind = PduKind::conclude_response;
    } else if (pdu.tag == CONCLUDE_ERROR) {
        r.kind = PduKind::conclude_error;
    }
    // An unknown outer tag does not throw; `kind` then keeps its default.
    return r;
}

ServiceRequest decode_service_request(const BerTlv& service) {
    BerReader fields(service.value, "MMS request");
    if (service.tag == ber_context_c(GET_NAME_LIST)) {
        GetNameListRequest r;
        BerReader object_class(fields.expect(ber_context_c(0)).value, "GetNameList request");
        // The class sits in two nested [0] elements, so the outer one is opened before the number
        // can be read.
        r.object_class = static_cast<ObjectClass>(ber_to_integer(object_class.expect(ber_context(0))));
        BerReader scope(fields.expect(ber_context_c(1)).value, "GetNameList request");
        BerTlv s = scope.next();
        // Tag [1] names a domain. The other two accepted scopes carry no name and leave `domain`
        // empty.
        if (s.tag == ber_context(1)) r.domain = text_of(s);
        else if (!(s.tag == ber_context(0)) && !(s.tag == ber_context(2))) throw MmsError("Malformed GetNameList scope");
        BerTlv after;
        // Absent in the first request of a listing; in later ones it holds the name after which
        // the listing goes on.
        if (fields.next_if(ber_context(2), after)) r.continue_after = text_of(after);
        return r;
    }
    // The Identify request has no contents and is primitive, whereas its response is constructed.
    // Testing for the wrong form would miss it.
    if (service.tag == ber_context(IDENTIFY)) return IdentifyRequest{};
    if (service.tag == ber_context_c(READ)) {
        ReadRequest r;
        BerTlv skip;
        // Skipped because optional fields come in a fixed order: left unread, it would make the
        // expect below fail.
        fields.next_if(ber_context(0), skip);  // specificationWithResult
        BerReader spec(fields.expect(ber_context_c(1)).value, "Read request");
        r.variables = decode_variable_list(spec.expect(ber_context_c(0)).value, &r.alternate_access);
        return r;
    }
    if (service.tag == ber_context_c(GET_VARIABLE_ACCESS_ATTRIBUTES)) {
        // The name is wrapped in a further [0] here, while the named variable list request below
        // holds it directly.
        BerReader name(fields.expect(ber_context_c(0)).value, "GetVariableAccessAttributes request");
        return GetVariableAccessAttributesRequest{decode_object_name(name.next())};
    }
    if (service.tag == ber_context_c(GET_NAMED_VARIABLE_LIST_ATTRIBUTES))
        return GetNamedVariableListAttributesRequest{decode_object_name(fields.next())};
    // Reached for services outside the handled set and for known numbers sent with the wrong tag
    // form.
    throw MmsError("Unsupported MMS service request");
}

ServiceResponse decode_service_response(const BerTlv& service) {
    BerReader fields(service.value, "MMS response");
    if (service.tag == ber_context_c(GET_NAME_LIST)) {
        GetNameListResponse r;
        BerReader names(fields.expect(ber_context_c(0)).value, "GetNameList response");
        while (!names.at_end()) r.names.push_back(text_of(names.expect(BER_VISIBLE_STRING)));
        BerTlv more;
        // If the field is absent, more_follows keeps the default of the response structure.
        if (fields.next_if(ber_context(1), more)) r.more_follows = ber_to_boolean(more);
        return r;
    }
    if (service.tag == ber_context_c(IDENTIFY)) {
        IdentifyResponse r;
        r.vendor = text_of(fields.expect(ber_context(0)));
        r.model = text_of(fields.expect(ber_context(1)));
        r.revision = text_of(fields.expect(ber_context(2)));
        return r;
    }
    if (service.tag == ber_context_c(READ)) {
        ReadResponse r;
        BerTlv skip;
        // The server may repeat the access specification. It is dropped, so results are matched to
        // the requested variables by position.
        fields.next_if(ber_context_c(0), skip);  // variableAccessSpecification
        BerReader results(fields.expect(ber_context_c(1)).value, "Read response");
        while (!results.at_end()) r.results.push_back(decode_access_result(results.next()));
        return r;
    }
    if (service.tag == ber_context_c(GET_VARIABLE_ACCESS_ATTRIBUTES)) {
        GetVariableAccessAttributesResponse r;
        r.deletable = ber_to_boolean(fields.expect(ber_context(0)));
        BerTlv skip;
        // The address is optional and not used, but has to be passed over to reach the type.
        fields.next_if(ber_context_c(1), skip);  // address
        BerReader type(fields.expect(ber_context_c(2)).value, "GetVariableAccessAttributes response");
        r.type = decode_type_spec(type.next());
        return r;
    }
    if (service.tag == ber_context_c(GET_NAMED_VARIABLE_LIST_ATTRIBUTES)) {
        GetNamedVariableListAttributesResponse r;
        r.deletable = ber_to_boolean(fields.expect(ber_context(0)));
        // Null drops any alternate access in the list, as the response structure is filled with
        // the names alone.
        r.variables = decode_variable_list(fields.expect(ber_context_c(1)).value, nullptr);
        return r;
    }
    throw MmsError("Unsupported MMS service response");
}

InitiateParameters decode_initiate(std::string_view body) {
    BerReader fields(body, "MMS Initiate");
    InitiateParameters p;
    BerTlv f;
    // The PDU size and the nesting level are optional and keep their defaults when absent. The
    // other fields are required, and a missing one throws.
    if (fields.next_if(ber_context(0), f)) p.max_pdu_size = ber_to_integer(f);
    p.max_outstanding_calling = ber_to_integer(fields.expect(ber_context(1)));
    p.max_outstanding_called = ber_to_integer(fields.expect(ber_context(2)));
    if (fields.next_if(ber_context(3), f)) p.nesting_level = ber_to_integer(f);
    BerReader detail(fields.expect(ber_context_c(4)).value, "MMS Initiate");
    p.version = ber_to_integer(detail.expect(ber_context(0)));
    p.parameter_cbb = bit_string(detail.expect(ber_context(1)).value);
    p.services_supported = bit_string(detail.expect(ber_context(2)).value);
    return p;
}

std::string encode_confirmed_request(std::uint32_t invoke_id, const ServiceRequest& request) {
    // Picks the encoding by the type held in the variant; the branches are resolved at compile
    // time, so each one may use the fields of its own request type.
    std::string service = std::visit(
        [](const auto& r) -> std::string {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, GetNameListRequest>) {
                // An empty domain asks for names of VMD scope, mirroring decode_service_request.
                std::string scope = r.domain.empty() ? ber_element(ber_context(0), "")
                                                     : ber_element(ber_context(1), r.domain);
                std::string fields =
                    ber_element(ber_context_c(0), ber_integer(ber_context(0), static_cast<int>(r.object_class))) +
                    ber_element(ber_context_c(1), scope);
                // Written only when set, since an empty field would not mean the same as an absent
                // one.
                if (r.continue_after) fields += ber_element(ber_context(2), *r.continue_after);
                return ber_element(ber_context_c(GET_NAME_LIST), fields);
            } else if constexpr (std::is_same_v<T, ReadRequest>) {
                // An empty alternate access is left out of the entries altogether.
                std::string spec = ber_element(ber_context_c(0), encode_variable_list(r.variables, r.alternate_access));
                return ber_element(ber_context_c(READ), ber_element(ber_context_c(1), spec));
            } else if constexpr (std::is_same_v<T, GetVariableAccessAttributesRequest>) {
                return ber_element(ber_context_c(GET_VARIABLE_ACCESS_ATTRIBUTES),
                                   ber_element(ber_context_c(0), encode_object_name(r.name)));
            } else if constexpr (std::is_same_v<T, GetNamedVariableListAttributesRequest>) {
                return ber_element(ber_context_c(GET_NAMED_VARIABLE_LIST_ATTRIBUTES), encode_object_name(r.name));
            } else {
                // Takes whatever the branches above do not, which is meant for Identify. A type
                // newly added to the variant needs its own branch, or it would be sent as an
                // Identify request.
                return ber_element(ber_context(IDENTIFY), "");
            }
        },
        request);
    // The invoke id must come first, because parse_mms_pdu and with_invoke_id expect it there.
    return ber_element(CONFIRMED_REQUEST, ber_unsigned(BER_INTEGER, invoke_id) + service);
}

std::string encode_confirmed_response(std::uint32_t invoke_id, const ServiceResponse& response) {
    std::string service = std::visit(
        [](const auto& r) -> std::string {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, GetNameListResponse>) {
                std::string names;
                for (const std::string& n : r.names) names += identifier(n);
                // The flag is written even when false, so the receiver need not rely on a default.
                return ber_element(ber_context_c(GET_NAME_LIST), ber_element(ber_context_c(0), names) +
                                                                     ber_boolean(ber_context(1), r.more_follows));
            } else if constexpr (std::is_same_v<T, ReadResponse>) {
                std::string results;
                // Failures are encoded in place, which keeps one result per entry and their order.
                for (const AccessResult& a : r.results) results += encode_access_result(a);
                return ber_element(ber_context_c(READ), ber_element(ber_context_c(1), results));
            } else if constexpr (std::is_same_v<T, GetVariableAccessAttributesResponse>) {
                return ber_element(ber_context_c(GET_VARIABLE_ACCESS_ATTRIBUTES),
                                   ber_boolean(ber_context(0), r.deletable) +
                                       ber_element(ber_context_c(2), encode_type_spec(r.type)));
            } else if constexpr (std::is_same_v<T, GetNamedVariableListAttributesResponse>) {
                // Passing an empty alternate access leaves that field out of the listed variables.
                return ber_element(ber_context_c(GET_NAMED_VARIABLE_LIST_ATTRIBUTES),
                                   ber_boolean(ber_context(0), r.deletable) +
                                       ber_element(ber_context_c(1), encode_variable_list(r.variables, {})));
            } else {
                // The last branch reads vendor, model and revision, so a new response type without
                // these fields would fail to compile here.
                return ber_element(ber_context_c(IDENTIFY), ber_element(ber_context(0), r.vendor) +
                                                                ber_element(ber_context(1), r.model) +
                                                                ber_element(ber_context(2), r.revision));
            }
        },
        response);
    return ber_element(CONFIRMED_RESPONSE, ber_unsigned(BER_INTEGER, invoke_id) + service);
}

std::string encode_confirmed_error(std::uint32_t invoke_id, int error_class, int error_code) {
    // Mirrors the error branch of parse_mms_pdu: class 7 with code 2 becomes tag [7] holding 2,
    // wrapped in [0] and then in [2]. The optional modifier position is not written. The class
    // becomes a tag number, so it must not be negative.
    std::string error = ber_element(
        ber_context_c(0), ber_integer(ber_context(static_cast<std::uint32_t>(error_class)), error_code));
    return ber_element(CONFIRMED_ERROR,
                       ber_unsigned(ber_context(0), invoke_id) + ber_element(ber_context_c(2), error));
}

std::string encode_initiate_request(const InitiateParameters& p) { return encode_initiate(INITIATE_REQUEST, p); }
std::string encode_initiate_response(const InitiateParameters& p) { return encode_initiate(INITIATE_RESPONSE, p); }
// The Conclude PDUs are complete with an empty value and take no invoke id.
std::string encode_conclude_request() { return ber_element(CONCLUDE_REQUEST, ""); }
std::string encode_conclude_response() { return ber_element(CONCLUDE_RESPONSE, ""); }

std::string with_invoke_id(std::string_view pdu, std::uint32_t invoke_id) {
    // Replaces the invoke id of an encoded PDU without decoding the service, so one encoded
    // message can be sent again under another id.
    BerReader top(pdu, "MMS PDU");
    BerTlv outer = top.next();
    BerReader fields(outer.value, "MMS PDU");
    BerTlv id = fields.next();
    // INTEGER is the id of requests and responses, [0] that of error PDUs. The tag found is
    // written back unchanged.
    if (!(id.tag == BER_INTEGER) && !(id.tag == ber_context(0))) throw MmsError("MMS PDU without an invoke id");
    // Offset of the first byte after the id. With contents 02 01 05 followed by the service, the
    // id's value starts at 2 and is one byte long, so the rest starts at 3.
    std::size_t rest_at = static_cast<std::size_t>(id.value.data() + id.value.size() - outer.value.data());
    // The outer element is rebuilt instead of patched in place, because the id may change size:
    // going from 5 to 300 takes it from one byte to two, and the outer length changes with it.
    return ber_element(outer.tag, ber_unsigned(id.tag, invoke_id) + std::string(outer.value.substr(rest_at)));
}

std::string service_name(const BerTlv& service) {
    // Looks at the number alone, so the primitive Identify request and its constructed response
    // get the same name. An unlisted number, such as 5, gives "service 5" and does not throw,
    // which suits log and error texts.
    switch (service.tag.number) {
        case GET_NAME_LIST: return "GetNameList";
        case IDENTIFY: return "Identify";
        case READ: return "Read";
        case GET_VARIABLE_ACCESS_ATTRIBUTES: return "GetVariableAccessAttributes";
        case GET_NAMED_VARIABLE_LIST_ATTRIBUTES: return "GetNamedVariableListAttributes";
        default: return "service " + std::to_string(service.tag.number);
    }
}

}  // namespace kvx::mms
