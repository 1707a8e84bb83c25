/*
 * Pins how AppSettings stores a window position as text of the form 1300x850+100+100 and repairs
 * it when it lies beyond the desktop. The tests cover the desktop size worked out from the monitor
 * rectangles, the comparison of left and top with that size, and the rewriting of the stored text.
 * The last ones turn numbers into text and back, with fallbacks, and check the integer parser.
 */
#include <gtest/gtest.h>

#include "kvx/core/app_settings.hpp"

using kvx::AppSettings;
using kvx::MonitorRect;

// The size is that of the box around all monitors, so negative coordinates enlarge it: x from
// -1920 to 1920 gives 3840, and y from -200 to 1080 gives 1280.
TEST(SettingsPosition, DesktopSpansAllMonitors) {
    struct Case {
        std::vector<MonitorRect> monitors;
        kvx::DesktopSize size;
    } cases[] = {
        {{}, {0, 0}},
        {{{0, 0, 1920, 1080}}, {1920, 1080}},
        {{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, {3200, 1080}},
        {{{0, 0, 1920, 1080}, {-1920, -200, 1920, 1080}}, {3840, 1280}},
        {{{0, 0, 1920, 1080}, {0, 1080, 1920, 1200}}, {1920, 2280}},
    };
    for (const auto& c : cases) EXPECT_EQ(AppSettings::get_total_desktop_size(c.monitors), c.size);
}

// A left or top greater than the desktop size resets both to 100 and keeps the size part as
// written. A wrong number of pieces, or a left or top that is no integer, ends at 100 and 100 too;
// the empty text also gains the size 1300x850.
TEST(SettingsPosition, CorrectionRules) {
    const std::vector<MonitorRect> one = {{0, 0, 1920, 1080}};
    const std::vector<MonitorRect> two = {{-1920, 0, 1920, 1080}, {0, 0, 1920, 1080}};
    struct Case {
        const char* stored;
        std::vector<MonitorRect> monitors;
        const char* expected;
    } cases[] = {
        {"1300x850+5000+100", one, "1300x850+100+100"},    // right of the only monitor
        {"1300x850+100+2000", one, "1300x850+100+100"},    // below it
        {"1400x900+5000+5000", one, "1400x900+100+100"},   // the size is kept
        {"1300x850+1920+1080", one, "1300x850+1920+1080"}, // up to the desktop size stays
        {"1300x850+-1500+100", two, "1300x850+-1500+100"}, // a monitor left of the primary
        {"1300x850+-99999+-5", one, "1300x850+-99999+-5"}, // negative stays as stored
        {"1300x850+10+10", {}, "1300x850+100+100"},        // no monitor known: 0 by 0
        {"1300x850", one, "1300x850+100+100"},             // no "+"
        {"1300x850+100", one, "1300x850+100+100"},         // two pieces
        {"1300x850+1+2+3", one, "1300x850+100+100"},       // four pieces
        {"1300x850+abc+100", one, "1300x850+100+100"},     // not an integer
        {"1300x850++100", one, "1300x850+100+100"},        // empty piece
        {"1300x850+1.5+100", one, "1300x850+100+100"},
        {"", one, "1300x850+100+100"},
        {"1300x850+ 200 +300", one, "1300x850+ 200 +300"}, // blanks around a number are allowed
        {"bad+4000+10", one, "bad+100+100"},               // only left and top are checked
    };
    for (const auto& c : cases) {
        AppSettings s;
        s.position = c.stored;
        s.correct_position_if_needed(c.monitors);
        EXPECT_EQ(s.position, c.expected) << c.stored;
    }
}

TEST(SettingsPosition, NeedCorrectionComparesWithDesktopSize) {
    const std::vector<MonitorRect> one = {{0, 0, 1920, 1080}};
    // The comparison is strict: values equal to the desktop size pass, and one more needs
    // correction.
    EXPECT_FALSE(AppSettings::is_need_correct_position(1920, 1080, one));
    EXPECT_TRUE(AppSettings::is_need_correct_position(1921, 0, one));
    EXPECT_TRUE(AppSettings::is_need_correct_position(0, 1081, one));
    EXPECT_FALSE(AppSettings::is_need_correct_position(-5000, -5000, one));
}

TEST(SettingsPosition, GeometryRoundTripAndFallbacks) {
    AppSettings s;
    // A negative left is written behind the plus sign as +-1800 and must be read back from that
    // form.
    s.update_window_position(1450, 900, -1800, 35);
    EXPECT_EQ(s.position, "1450x900+-1800+35");
    EXPECT_EQ(s.window_geometry(), (kvx::WindowGeometry{1450, 900, -1800, 35}));
    s.position = "bad+100+100";
    EXPECT_EQ(s.window_geometry(), (kvx::WindowGeometry{1300, 850, 100, 100}));
    // 0 and -5 are whole numbers but no usable size, so width and height fall back to 1300 and 850
    // while 7 and 8 are kept.
    s.position = "0x-5+7+8";
    EXPECT_EQ(s.window_geometry(), (kvx::WindowGeometry{1300, 850, 7, 8}));
}

// Blanks around the number and a single sign are accepted. A number too large for the type gives
// no value instead of a wrapped one.
TEST(SettingsPosition, WholeNumberParsing) {
    EXPECT_EQ(kvx::parse_whole_number(" 42 "), 42);
    EXPECT_EQ(kvx::parse_whole_number("-7"), -7);
    EXPECT_EQ(kvx::parse_whole_number("+7"), 7);
    for (const char* bad : {"", " ", "4 2", "0x10", "1e3", "--1", "99999999999999999999"})
        EXPECT_FALSE(kvx::parse_whole_number(bad).has_value()) << bad;
}
