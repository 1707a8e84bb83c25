#pragma once
// The quality of a data value (IEC 61850-7-3), as IEC 61850-8-1 sends it: a
// bit string of 13 bits. Bits 0-1 are the validity (good 00, invalid 01,
// reserved 10, questionable 11), bits 2-9 the detail flags, then source
// (substituted), test and operator blocked.
#include <string>

#include "kvx/mms/mms_data.hpp"

namespace kvx::mms {

enum class Validity { good, invalid, reserved, questionable };

struct Quality {
    Validity validity = Validity::good;
    bool overflow = false;
    bool out_of_range = false;
    bool bad_reference = false;
    bool oscillatory = false;
    bool failure = false;
    bool old_data = false;
    bool inconsistent = false;
    bool inaccurate = false;
    bool substituted = false;
    bool test = false;
    bool operator_blocked = false;

    /// "good", or the validity followed by the flags that are set:
    /// "questionable (oldData, test)".
    std::string text() const;
};

Quality decode_quality(const BitString& bits);
BitString encode_quality(const Quality& quality);

const char* validity_name(Validity validity);

}  // namespace kvx::mms
