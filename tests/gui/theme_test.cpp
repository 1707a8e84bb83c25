/*
 * Checks the light and dark colour tables, the style sheet built from them, and the icons and
 * entry fields drawn with them. The current theme is state shared by the whole process: a test
 * picks one with set_theme, and what it loads or draws afterwards takes its colours from there.
 * The fixture puts the light theme back after each test. Drawing is judged by reading pixels from
 * rendered images.
 */
#include "theme/icons.hpp"
#include "theme/theme.hpp"

#include "gui_test_support.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>

namespace kvx::gui {
namespace {

struct ThemeReset : ::testing::Test {
    void TearDown() override { set_theme("light"); }
};

TEST_F(ThemeReset, UnknownThemeFailsNamingItAndKeepsTheCurrentTheme) {
    // Starts from dark, so that a fall back to light after the failed call would be noticed.
    set_theme("dark");
    try {
        set_theme("sepia");
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown theme: sepia");
    }
    EXPECT_TRUE(is_dark_theme());
}

TEST_F(ThemeReset, BothTablesHaveTheSameKeys) {
    const auto& light = THEMES().at("light");
    const auto& dark = THEMES().at("dark");
    // With equal sizes, finding each light key in the dark table proves that the key sets are the
    // same. The count of 29 below must change along with the tables.
    ASSERT_EQ(light.size(), dark.size());
    for (const auto& [key, value] : light) EXPECT_TRUE(dark.count(key)) << key;
    EXPECT_EQ(light.size(), 29u);
}

TEST_F(ThemeReset, DarkThemeColoursRowsAndIcons) {
    test::use_source_resources();
    set_theme("dark");
    EXPECT_TRUE(is_dark_theme());
    EXPECT_EQ(get_colors().at("tree_odd"), "#151922");
    const auto icons = load_icons({"save"});
    ASSERT_TRUE(icons.count("save"));
    const QImage image = icons.at("save").toImage();
    EXPECT_EQ(image.size(), QSize(25, 25));
    // Every visible pixel of the silhouette is the icon colour.
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Partly transparent edge pixels are left out, as only full opacity is compared.
            if (c.alpha() < 255) continue;
            ++opaque;
            // The mask drops the alpha byte and compares red, green and blue alone.
            EXPECT_EQ(c.rgb() & 0xffffff, QColor("#e5e7eb").rgb() & 0xffffff);
        }
    // Without this an empty image would pass, since the loop would have compared nothing.
    EXPECT_GT(opaque, 50);
}

// A disabled toolbar button shows its silhouette in the theme's disabled colour,
// visibly dimmer than the enabled one, in both themes.
TEST_F(ThemeReset, ButtonIconsDrawTheDisabledStateInTheDisabledColour) {
    test::use_source_resources();
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        set_theme(theme);
        const QPixmap picture = load_icons({"download"}).at("download");
        const QIcon icon = button_icon(picture);
        const QImage normal = icon.pixmap(picture.size(), QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(picture.size(), QIcon::Disabled).toImage();
        ASSERT_EQ(disabled.size(), picture.size());
        int opaque = 0;
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x) {
                // The normal image picks the pixels for both states. The rgb() values include
                // alpha, so the disabled silhouette must be opaque at the same places.
                if (normal.pixelColor(x, y).alpha() < 255) continue;
                ++opaque;
                EXPECT_EQ(normal.pixelColor(x, y).rgb(), icon_color().rgb());
                EXPECT_EQ(disabled.pixelColor(x, y).rgb(), theme_color("disabled_fg").rgb());
            }
        EXPECT_GT(opaque, 20);
    }
}

TEST_F(ThemeReset, MissingIconFilesAreSkipped) {
    test::use_source_resources();
    // A name without a file gets no entry and does not stop the names after it.
    const auto icons = load_icons({"no such icon", "load"});
    EXPECT_EQ(icons.size(), 1u);
    EXPECT_TRUE(icons.count("load"));
}

// The error entry style paints its background and border from the theme.
TEST_F(ThemeReset, ErrorEntryStyleFollowsTheTheme) {
    struct Case {
        const char* theme;
        const char* background;
    };
    for (const Case& c : {Case{"light", "#f8caca"}, Case{"dark", "#5a1f1f"}}) {
        set_theme(c.theme);
        QLineEdit entry;
        entry.resize(120, 30);
        set_style_name(&entry, "Error.TEntry");
        // grab() renders the widget without showing it. In the 120 by 30 field, (60, 15) lies in
        // the middle and (0, 15) on the left border.
        const QImage image = entry.grab().toImage();
        EXPECT_EQ(image.pixelColor(60, 15), QColor(c.background)) << c.theme;
        EXPECT_EQ(image.pixelColor(0, 15), QColor("#ef4444")) << c.theme;
    }
}

TEST_F(ThemeReset, StyleSheetResolvesEveryColourKey) {
    for (const auto& [name, table] : THEMES()) {
        const QString sheet = build_style_sheet(table);
        // A remaining @ would mean a colour key that the table did not fill in.
        EXPECT_FALSE(sheet.contains('@')) << name;
        EXPECT_TRUE(sheet.contains(table.at("entry_error"))) << name;
    }
}

}  // namespace
}  // namespace kvx::gui
