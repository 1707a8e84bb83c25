/*
 * Turns the numeric error codes of MMS into readable text and builds the exception that carries
 * them. Lookups index fixed tables by the number itself, so the order of the entries is the
 * mapping and must not change. Numbers outside the tables, or without a name in them, are printed
 * as numbers rather than rejected.
 */
#include "kvx/mms/mms_error.hpp"

#include <array>

namespace kvx::mms {

namespace {

// ISO 9506-2 ServiceError.errorClass: the class names and, per class, the codes.
struct ErrorClassNames {
    const char* name;
    // Shorter lists are padded with null pointers. An empty string holds the place of a code
    // without a name, so that later codes keep their index.
    std::array<const char*, 12> codes;
};

const std::array<ErrorClassNames, 13> ERROR_CLASSES{{
    {"vmd-state", {"other", "vmd-state-conflict", "vmd-operational-problem", "domain-transfer-problem",
                   "state-machine-id-invalid"}},
    {"application-reference", {"other", "application-unreachable", "connection-lost", "application-reference-invalid",
                               "context-unsupported"}},
    {"definition", {"other", "object-undefined", "invalid-address", "type-unsupported", "type-inconsistent",
                    "object-exists", "object-attribute-inconsistent"}},
    {"resource", {"other", "memory-unavailable", "processor-resource-unavailable", "mass-storage-unavailable",
                  "capability-unavailable", "capability-unknown"}},
    {"service", {"other", "primitives-out-of-sequence", "object-state-conflict", "pdu-size", "continuation-invalid",
                 "object-constraint-conflict"}},
    {"service-preempt", {"other", "timeout", "deadlock", "cancel"}},
    {"time-resolution", {"other", "unsupportable-time-resolution"}},
    {"access", {"other", "object-access-unsupported", "object-non-existent", "object-access-denied",
                "object-invalidated"}},
    {"initiate", {"other", "", "", "max-services-outstanding-calling-insufficient",
                  "max-services-outstanding-called-insufficient", "service-CBB-insufficient",
                  "parameter-CBB-insufficient", "nesting-level-insufficient"}},
    {"conclude", {"other", "further-communication-required"}},
    {"cancel", {"other", "invoke-id-unknown", "cancel-not-possible"}},
    {"file", {"other", "filename-ambiguous", "file-busy", "filename-syntax-error", "content-type-invalid",
              "position-invalid", "file-access-denied", "file-non-existent", "duplicate-filename",
              "insufficient-space-in-filestore"}},
    {"others", {}},
}};

}  // namespace

// Class 7 with code 3 gives "access: object-access-denied"; class 13 is past the table and gives
// "error class 13, code 3".
std::string service_error_text(int error_class, int error_code) {
    if (error_class < 0 || error_class >= static_cast<int>(ERROR_CLASSES.size()))
        return "error class " + std::to_string(error_class) + ", code " + std::to_string(error_code);
    const ErrorClassNames& c = ERROR_CLASSES[static_cast<std::size_t>(error_class)];
    const char* code = (error_code >= 0 && error_code < static_cast<int>(c.codes.size()))
                           ? c.codes[static_cast<std::size_t>(error_code)]
                           : nullptr;
    // Both checks are needed: null stands for padding, an empty string for a gap. Class 8 with
    // code 1 hits a gap and reads "initiate: code 1".
    return std::string(c.name) + ": " + (code && *code ? code : "code " + std::to_string(error_code));
}

// Code 10 gives "object-non-existent", code 12 gives "data access error 12".
std::string data_access_error_text(int code) {
    static const std::array<const char*, 12> NAMES{
        "object-invalidated",    "hardware-fault",         "temporarily-unavailable",
        "object-access-denied",  "object-undefined",       "invalid-address",
        "type-unsupported",      "type-inconsistent",      "object-attribute-inconsistent",
        "object-access-unsupported", "object-non-existent", "object-value-invalid"};
    if (code >= 0 && code < static_cast<int>(NAMES.size())) return NAMES[static_cast<std::size_t>(code)];
    return "data access error " + std::to_string(code);
}

// The raw numbers are kept beside the message, so a handler can test them without parsing text.
// For 7 and 2 the message is "MMS service error (access: object-non-existent)".
MmsServiceError::MmsServiceError(int cls, int code)
    : MmsError("MMS service error (" + service_error_text(cls, code) + ")"), error_class(cls), error_code(code) {}

}  // namespace kvx::mms
