#pragma once
// Failures of the MMS client. Every failure ends a call with one of these,
// carrying a text a user can read in the log.
#include <stdexcept>
#include <string>

namespace kvx::mms {

/// A malformed or unexpected message, a refused association, an abort.
struct MmsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The server answered a request with a confirmed-ErrorPDU (ISO 9506 service
/// error): the object is missing, access is denied and the like. The
/// association is still usable after it.
struct MmsServiceError : MmsError {
    MmsServiceError(int error_class, int error_code);
    int error_class;
    int error_code;
};

/// The English name of a service error ("access: object-non-existent").
std::string service_error_text(int error_class, int error_code);

/// The English name of a DataAccessError code of a Read result.
std::string data_access_error_text(int code);

}  // namespace kvx::mms
