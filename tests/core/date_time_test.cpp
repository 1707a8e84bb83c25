/*
 * Checks that kvx::date_time_iso writes an instant as Kyiv local time with its offset, and that
 * the call without an argument gives text of the same shape. Inputs are built in UTC and compared
 * with fixed strings, so the expected values do not depend on the time zone of the machine.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "kvx/core/date_time.hpp"

namespace {
using namespace std::chrono;

sys_seconds utc(int y, unsigned m, unsigned d, int h, int min, int s) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}
}  // namespace

TEST(DateTimeIso, UsesKyivOffsetsInWinterAndSummer) {
    struct Case {
        sys_seconds instant;
        const char* expected;
    } cases[] = {
        {utc(2025, 3, 1, 12, 5, 9), "2025-03-01T14:05:09+02:00"},   // winter: UTC+2
        {utc(2025, 7, 15, 21, 30, 0), "2025-07-16T00:30:00+03:00"}, // summer: UTC+3, next day
        // Around the spring change (last Sunday of March, 01:00 UTC).
        {utc(2025, 3, 30, 0, 59, 59), "2025-03-30T02:59:59+02:00"},
        {utc(2025, 3, 30, 1, 0, 0), "2025-03-30T04:00:00+03:00"},
        // Around the autumn change (last Sunday of October, 01:00 UTC).
        {utc(2025, 10, 26, 0, 59, 59), "2025-10-26T03:59:59+03:00"},
        {utc(2025, 10, 26, 1, 0, 0), "2025-10-26T03:00:00+02:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(kvx::date_time_iso(c.instant), c.expected);
}

TEST(DateTimeIso, DropsFractionsOfASecond) {
    // 03:04:05.999 UTC must print as 05:04:05: the fraction is cut off, not rounded up to 06.
    const auto instant = system_clock::time_point{utc(2024, 1, 2, 3, 4, 5)} + milliseconds{999};
    EXPECT_EQ(kvx::date_time_iso(instant), "2024-01-02T05:04:05+02:00");
}

TEST(DateTimeIso, CurrentTimeHasTheIsoForm) {
    // The current time cannot be predicted, so only the shape is matched, with +02:00 and +03:00
    // as the accepted offsets.
    EXPECT_TRUE(std::regex_match(kvx::date_time_iso(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\+0[23]:00)")));
}
