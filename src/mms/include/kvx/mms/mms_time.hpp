#pragma once
// The two time forms of IEC 61850-8-1 values, decoded from their octets and
// shown the way engineers read them:
// - UtcTime (8 octets): seconds since 1970-01-01 UTC (4), fraction of the
//   second in units of 2^-24 s (3), time quality (1: leap seconds known,
//   clock failure, clock not synchronized, then 5 bits of time accuracy: the
//   number of significant bits of the fraction, 31 unspecified; 25 to 30 are
//   reserved);
// - BinaryTime / TimeOfDay (4 or 6 octets): milliseconds since midnight (4),
//   then days since 1984-01-01 (2) when the date is there.
#include <cstdint>
#include <string>
#include <string_view>

namespace kvx::mms {

struct UtcTime {
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0;  // 24 bits
    bool leap_seconds_known = false;
    bool clock_failure = false;
    bool clock_not_synchronized = false;
    std::uint8_t accuracy = 0;  // 0..24 significant bits, 31 unspecified

    /// "2026-12-18T07:09:50.123456Z": UTC, microseconds truncated.
    std::string iso() const;
    /// The time quality as words: "" when all is well ("clock not
    /// synchronized, accuracy unspecified").
    std::string quality_text() const;
};

/// Throws MmsError for a length other than 8 octets or a reserved accuracy value.
UtcTime decode_utc_time(std::string_view octets);
std::string encode_utc_time(const UtcTime& time);
/// The UtcTime of an instant given as nanoseconds since 1970 (time quality clear).
UtcTime utc_time_from_nanoseconds(std::int64_t nanoseconds);

struct BinaryTime {
    std::uint32_t milliseconds = 0;  // since midnight
    bool has_date = false;
    std::uint16_t days = 0;  // since 1984-01-01

    /// "1984-01-01T00:00:00.000Z" with the date, "00:00:00.000" without.
    std::string iso() const;
};

/// Throws MmsError for a length other than 4 or 6 octets or milliseconds past
/// the end of the day (the top bits of the field are reserved).
BinaryTime decode_binary_time(std::string_view octets);

}  // namespace kvx::mms
