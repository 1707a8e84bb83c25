#pragma once
// The two colour themes of the program and the named styles built from them.
//
// Every colour the interface shows comes from the current theme's colour table.
// Themed widgets carry a style name (for example "Primary.TButton") in the dynamic
// property kStyleProperty; one Qt style sheet generated per theme gives each style
// name its look, and the application palette colours the plain widgets.
#include <QColor>
#include <QString>

#include <map>
#include <string>
#include <string_view>

class QWidget;

namespace kvx::gui {

/// Colour key ("bg", "panel", "entry_error", ...) to "#rrggbb" (empty: no colour).
using ColorTable = std::map<std::string, QString, std::less<>>;

/// Name of the dynamic property that holds a widget's style name.
inline constexpr const char* kStyleProperty = "kvxStyle";

/// Theme name ("light", "dark") to its colour table.
const std::map<std::string, ColorTable, std::less<>>& THEMES();

/// The active theme name; "light" until set_theme is called.
const std::string& current_theme();

/// The colour table of the current theme.
const ColorTable& get_colors();

/// One colour of the current theme; an invalid QColor for an empty entry.
QColor theme_color(std::string_view key);

bool is_dark_theme();

/// Makes `theme_name` current (throws std::invalid_argument "Unknown theme: {name}"
/// for a name not in THEMES, leaving the current theme unchanged). With
/// `setup_styles` the application's palette and style sheet follow; with a root
/// widget the widget tree is refreshed and its window's title bar follows the theme
/// (again 80 and 200 ms later).
void set_theme(std::string_view theme_name, QWidget* root = nullptr, bool setup_styles = true);

/// Applies the current theme to the application: the flat built-in widget style,
/// the palette of plain widgets and the generated style sheet of the named styles.
void setup_styles();

/// The style sheet of the named styles for a colour table.
QString build_style_sheet(const ColorTable& colors);

/// Tags a widget with a style name and re-evaluates its look.
void set_style_name(QWidget* widget, std::string_view style_name);
QString style_name(const QWidget* widget);

/// Re-evaluates the style sheet of the widget and everything below it, and calls
/// refresh_theme() on every widget below that has that slot.
void restyle_tree(QWidget* root);

/// Asks the platform to draw the window's title bar dark or light. Windows only;
/// elsewhere it does nothing.
void set_window_titlebar_theme(QWidget* window, bool dark);

/// Applies the current theme's title bar to `window` now and after each delay.
void schedule_titlebar_theme(QWidget* window, std::initializer_list<int> delays_ms);

}  // namespace kvx::gui
