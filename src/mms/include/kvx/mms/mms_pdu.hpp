#pragma once
// MMS PDUs (ISO 9506-2) of the services an IEC 61850 client needs to read a
// server's model: Initiate, Identify, GetNameList, Read,
// GetVariableAccessAttributes, GetNamedVariableListAttributes, Conclude.
// Requests and responses are both encoded and decoded: the client sends
// requests and reads responses, the simulator and test servers do the reverse.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kvx/mms/ber.hpp"
#include "kvx/mms/mms_data.hpp"

namespace kvx::mms {

/// An MMS object name: domain-specific when `domain` is set, else VMD-specific.
struct ObjectName {
    std::string domain;
    std::string item;
    friend bool operator==(const ObjectName&, const ObjectName&) = default;
};

enum class ObjectClass { named_variable = 0, named_variable_list = 2, domain = 9 };

struct InitiateParameters {
    std::int64_t max_pdu_size = 65000;
    std::int64_t max_outstanding_calling = 5;
    std::int64_t max_outstanding_called = 5;
    std::int64_t nesting_level = 10;
    std::int64_t version = 1;
    std::string parameter_cbb;       // bit string contents, unused-bits octet first
    std::string services_supported;  // bit string contents, unused-bits octet first
};

/// What a client proposes: the parameter and service bits of an IEC 61850 client.
InitiateParameters client_initiate_parameters();

struct GetNameListRequest {
    ObjectClass object_class = ObjectClass::named_variable;
    std::string domain;  // empty: the VMD scope
    std::optional<std::string> continue_after;
};
struct ReadRequest {
    std::vector<ObjectName> variables;
    std::string alternate_access;  // encoded, when one was given (compared, never interpreted)
};
struct GetVariableAccessAttributesRequest {
    ObjectName name;
};
struct GetNamedVariableListAttributesRequest {
    ObjectName name;
};
struct IdentifyRequest {};

using ServiceRequest = std::variant<GetNameListRequest, ReadRequest, GetVariableAccessAttributesRequest,
                                    GetNamedVariableListAttributesRequest, IdentifyRequest>;

struct GetNameListResponse {
    std::vector<std::string> names;
    bool more_follows = true;  // DEFAULT TRUE: absent means more follow
};
struct ReadResponse {
    std::vector<AccessResult> results;
};
struct GetVariableAccessAttributesResponse {
    bool deletable = false;
    MmsTypeSpec type;
};
struct GetNamedVariableListAttributesResponse {
    bool deletable = false;
    std::vector<ObjectName> variables;
};
struct IdentifyResponse {
    std::string vendor;
    std::string model;
    std::string revision;
};

/// The responses, in the order of the requests in ServiceRequest.
using ServiceResponse = std::variant<GetNameListResponse, ReadResponse, GetVariableAccessAttributesResponse,
                                     GetNamedVariableListAttributesResponse, IdentifyResponse>;

enum class PduKind {
    confirmed_request,
    confirmed_response,
    confirmed_error,
    unconfirmed,
    reject,
    initiate_request,
    initiate_response,
    initiate_error,
    conclude_request,
    conclude_response,
    conclude_error,
    other,
};

/// A PDU split at its top level. `service` is the request or response of a
/// confirmed PDU (the ServiceError of an error PDU); the contents of the
/// initiate PDUs are in `body`.
struct MmsPdu {
    PduKind kind = PduKind::other;
    std::uint32_t invoke_id = 0;
    BerTlv service;
    std::string_view body;
    int error_class = -1;  // confirmed-ErrorPDU
    int error_code = -1;
};

/// Throws MmsError when the bytes are not one well-formed PDU.
MmsPdu parse_mms_pdu(std::string_view bytes);

ServiceRequest decode_service_request(const BerTlv& service);
ServiceResponse decode_service_response(const BerTlv& service);
InitiateParameters decode_initiate(std::string_view body);

std::string encode_confirmed_request(std::uint32_t invoke_id, const ServiceRequest& request);
std::string encode_confirmed_response(std::uint32_t invoke_id, const ServiceResponse& response);
std::string encode_confirmed_error(std::uint32_t invoke_id, int error_class, int error_code);
std::string encode_initiate_request(const InitiateParameters& p);
std::string encode_initiate_response(const InitiateParameters& p);
std::string encode_conclude_request();
std::string encode_conclude_response();

/// The same confirmed PDU with another invoke id (lengths encoded again).
std::string with_invoke_id(std::string_view pdu, std::uint32_t invoke_id);

/// The service a request or response element stands for ("Read", "GetNameList", ...).
std::string service_name(const BerTlv& service);

}  // namespace kvx::mms
