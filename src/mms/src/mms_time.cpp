/*
 * Decodes the MMS time types from their octets and prints them in ISO form, and also encodes UTC
 * time. The decoders check length and range and throw MmsError, so the printing code works on
 * values already in range. Both types share the same big-endian reader, calendar conversion and
 * clock formatter.
 */
#include "kvx/mms/mms_time.hpp"

#include <cstdio>

#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {

namespace {

constexpr std::uint32_t MILLISECONDS_PER_DAY = 86'400'000;
constexpr std::int64_t SECONDS_PER_DAY = 86'400;
// 1984-01-01 in days since 1970-01-01.
constexpr std::int64_t BINARY_TIME_EPOCH_DAYS = 5113;
constexpr std::uint8_t ACCURACY_UNSPECIFIED = 31;

// The first octet becomes the most significant. The result holds four octets, the longest slice
// passed here; the cast to an unsigned octet stops a negative char from filling the upper bits.
std::uint32_t big_endian(std::string_view octets) {
    std::uint32_t v = 0;
    for (char c : octets) v = v << 8 | static_cast<std::uint8_t>(c);
    return v;
}

/// Year, month and day of a day count since 1970-01-01 (proleptic Gregorian).
void civil_from_days(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    // Counts from 1 March of year 0, so the leap day falls at the end of a year. Day 0 gives era
    // 4, year 369 of the era and day 306, which comes out as 1970-01-01.
    z += 719468;
    // Negative counts are shifted first, because integer division rounds toward zero and the era
    // has to round down.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February end a year that began in March, so they belong to the next calendar
    // year.
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
}

std::string date_text(std::int64_t days) {
    int y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(days, y, m, d);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", y, m, d);
    return buffer;
}

std::string clock_text(std::int64_t second_of_day, const char* fraction_format, unsigned fraction) {
    char buffer[48];
    const int n = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(second_of_day / 3600),
                                static_cast<int>(second_of_day / 60 % 60), static_cast<int>(second_of_day % 60));
    // Writes over the first terminator at offset n. The format must take exactly one unsigned
    // argument.
    std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), fraction_format, fraction);
    return buffer;
}

}  // namespace

std::string UtcTime::iso() const {
    const std::int64_t s = seconds;
    // The fraction counts units of 2^-24 second: 0x800000 gives 500000 microseconds. The product
    // needs 64 bits, and the shift rounds down.
    const auto micro = static_cast<unsigned>((static_cast<std::uint64_t>(fraction) * 1'000'000) >> 24);
    return date_text(s / SECONDS_PER_DAY) + "T" + clock_text(s % SECONDS_PER_DAY, ".%06uZ", micro);
}

std::string UtcTime::quality_text() const {
    std::string text;
    auto add = [&](const std::string& word) { text += (text.empty() ? "" : ", ") + word; };
    if (clock_failure) add("clock failure");
    if (clock_not_synchronized) add("clock not synchronized");
    if (leap_seconds_known) add("leap seconds known");
    // Added in either case, so the text is not empty even when no flag is set.
    add(accuracy == ACCURACY_UNSPECIFIED ? std::string("accuracy unspecified")
                                         : "accuracy " + std::to_string(accuracy) + " bits");
    return text;
}

UtcTime decode_utc_time(std::string_view octets) {
    if (octets.size() != 8)
        throw MmsError("UTC time of " + std::to_string(octets.size()) + " octets (it has 8)");
    UtcTime t;
    // Four octets of seconds, three of fraction, then one with three flags above a five-bit
    // accuracy.
    t.seconds = big_endian(octets.substr(0, 4));
    t.fraction = big_endian(octets.substr(4, 3));
    const auto q = static_cast<std::uint8_t>(octets[7]);
    t.leap_seconds_known = (q & 0x80) != 0;
    t.clock_failure = (q & 0x40) != 0;
    t.clock_not_synchronized = (q & 0x20) != 0;
    t.accuracy = q & 0x1F;
    // Accuracies 25 to 30 are refused; 31 passes as unspecified.
    if (t.accuracy > 24 && t.accuracy != ACCURACY_UNSPECIFIED)
        throw MmsError("UTC time with the reserved time accuracy " + std::to_string(t.accuracy));
    return t;
}

std::string encode_utc_time(const UtcTime& t) {
    std::string out(8, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(t.seconds >> (24 - 8 * i));
    for (int i = 0; i < 3; ++i) out[static_cast<std::size_t>(4 + i)] = static_cast<char>(t.fraction >> (16 - 8 * i));
    // The mask keeps an accuracy above 31 from spilling into the flag bits; unlike the decoder,
    // nothing here throws.
    out[7] = static_cast<char>((t.leap_seconds_known ? 0x80 : 0) | (t.clock_failure ? 0x40 : 0) |
                               (t.clock_not_synchronized ? 0x20 : 0) | (t.accuracy & 0x1F));
    return out;
}

UtcTime utc_time_from_nanoseconds(std::int64_t nanoseconds) {
    UtcTime t;
    // A time before 1970 gives a default UtcTime, not an error.
    if (nanoseconds < 0) return t;
    t.seconds = static_cast<std::uint32_t>(nanoseconds / 1'000'000'000);
    const auto rest = static_cast<std::uint64_t>(nanoseconds % 1'000'000'000);
    // The remainder is below 2^30, so shifting by 24 fits in 64 bits. 250,000,000 ns becomes
    // 0x400000, a quarter second.
    t.fraction = static_cast<std::uint32_t>((rest << 24) / 1'000'000'000);
    return t;
}

std::string BinaryTime::iso() const {
    std::string clock = clock_text(milliseconds / 1000, ".%03u", milliseconds % 1000);
    // Without a date, only the time of day is printed, with no zone mark.
    if (!has_date) return clock;
    return date_text(BINARY_TIME_EPOCH_DAYS + days) + "T" + clock + "Z";
}

BinaryTime decode_binary_time(std::string_view octets) {
    if (octets.size() != 4 && octets.size() != 6)
        throw MmsError("binary time of " + std::to_string(octets.size()) + " octets (it has 4 or 6)");
    BinaryTime t;
    t.milliseconds = big_endian(octets.substr(0, 4));
    if (t.milliseconds >= MILLISECONDS_PER_DAY)
        throw MmsError("binary time with " + std::to_string(t.milliseconds) +
                       " milliseconds since midnight (reserved bits set or past the end of the day)");
    t.has_date = octets.size() == 6;
    // The last two octets count days from 1984-01-01, so 1 prints as 1984-01-02.
    if (t.has_date) t.days = static_cast<std::uint16_t>(big_endian(octets.substr(4, 2)));
    return t;
}

}  // namespace kvx::mms
