/*
 * Keeps the colour tables and one program-wide theme name through which colour lookups go.
 * set_theme stores the name first, then rebuilds palette and style sheet, then refreshes the
 * widgets and the title bar, since each later step reads its colours through that name.
 * set_style_name works apart from this and moves one widget to other rules of the sheet already
 * set. The name is a plain static without a lock, so it belongs to the GUI thread.
 */
#include "theme/theme.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace kvx::gui {

namespace {

// Every key that build_palette reads must be in both tables, because a missing one makes at()
// throw.
const ColorTable kLight = {
    {"bg", "#f3f4f6"},           {"panel", "#ffffff"},           {"panel_2", "#e5e7eb"},
    {"text", "#111827"},         {"muted", "#6b7280"},           {"border", "#cbd5e1"},
    {"selection_bg", ""},        {"success", "#15803d"},         {"warning", "#d97706"},
    {"button_bg", "#e5e7eb"},    {"button_hover", "#d1d5db"},    {"button_pressed", "#9ca3af"},
    {"primary", "#4a6984"},      {"primary_hover", "#5d7f9f"},   {"primary_pressed", "#365066"},
    {"danger", "#dc2626"},       {"danger_hover", "#ef4444"},    {"danger_pressed", "#991b1b"},
    {"entry_warning", "#fff2b3"}, {"entry_error", "#f8caca"},    {"tree_odd", "#f0f0f0"},
    {"tree_even", "#fafafa"},    {"icon", "#111827"},            {"log_bg", "#ffffff"},
    {"disabled_bg", "#e5e7eb"},  {"disabled_fg", "#9ca3af"},     {"protocol_iec104", "#2563eb"},
    {"protocol_iec61850", "#6b7280"}, {"protocol_dnp3", "#16a34a"},
};

const ColorTable kDark = {
    {"bg", "#0f1117"},           {"panel", "#171a22"},           {"panel_2", "#1f2430"},
    {"text", "#f3f4f6"},         {"muted", "#9ca3af"},           {"border", "#2f3542"},
    {"selection_bg", ""},        {"success", "#22c55e"},         {"warning", "#f59e0b"},
    {"button_bg", "#252b36"},    {"button_hover", "#303847"},    {"button_pressed", "#3b4557"},
    {"primary", "#7c5cff"},      {"primary_hover", "#8f73ff"},   {"primary_pressed", "#5f43d6"},
    {"danger", "#dc2626"},       {"danger_hover", "#ef4444"},    {"danger_pressed", "#991b1b"},
    {"entry_warning", "#5a4718"}, {"entry_error", "#5a1f1f"},    {"tree_odd", "#151922"},
    {"tree_even", "#10131a"},    {"icon", "#e5e7eb"},            {"log_bg", "#151922"},
    {"disabled_bg", "#1b1f29"},  {"disabled_fg", "#5f6675"},     {"protocol_iec104", "#60a5fa"},
    {"protocol_iec61850", "#9ca3af"}, {"protocol_dnp3", "#4ade80"},
};

// A static inside the function is built on first use, so the name is ready even for an early
// caller.
std::string& current_theme_ref() {
    static std::string name = "light";
    return name;
}

QPalette build_palette(const ColorTable& c) {
    auto col = [&](const char* key) { return QColor(c.at(key)); };
    QPalette p;
    p.setColor(QPalette::Window, col("bg"));
    p.setColor(QPalette::WindowText, col("text"));
    p.setColor(QPalette::Base, col("panel"));
    p.setColor(QPalette::AlternateBase, col("tree_odd"));
    p.setColor(QPalette::Text, col("text"));
    p.setColor(QPalette::PlaceholderText, col("muted"));
    p.setColor(QPalette::Button, col("button_bg"));
    p.setColor(QPalette::ButtonText, col("text"));
    p.setColor(QPalette::Highlight, col("primary"));
    p.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    p.setColor(QPalette::ToolTipBase, col("panel"));
    p.setColor(QPalette::ToolTipText, col("text"));
    p.setColor(QPalette::Light, col("panel"));
    p.setColor(QPalette::Midlight, col("panel_2"));
    p.setColor(QPalette::Mid, col("border"));
    p.setColor(QPalette::Dark, col("border"));
    p.setColor(QPalette::Shadow, col("border"));
    p.setColor(QPalette::Link, col("primary"));
    p.setColor(QPalette::BrightText, col("danger"));
    // These must follow the calls without a colour group, which set the role for all groups and
    // would overwrite the disabled colours.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, col("disabled_fg"));
    p.setColor(QPalette::Disabled, QPalette::Base, col("disabled_bg"));
    p.setColor(QPalette::Disabled, QPalette::Button, col("disabled_bg"));
    return p;
}

}  // namespace

const std::map<std::string, ColorTable, std::less<>>& THEMES() {
    // Copies the two tables on the first call, so it must not be called from the initialiser of a
    // global in another source file, where they may not be built yet.
    static const std::map<std::string, ColorTable, std::less<>> themes = {{"light", kLight},
                                                                          {"dark", kDark}};
    return themes;
}

const std::string& current_theme() { return current_theme_ref(); }

// at() finds the name because it starts as "light" and set_theme stores only names it has looked
// up.
const ColorTable& get_colors() { return THEMES().at(current_theme_ref()); }

QColor theme_color(std::string_view key) {
    const auto& colors = get_colors();
    auto it = colors.find(key);
    // Callers get an invalid QColor for a missing or empty entry and can test it with isValid, as
    // icon_color does.
    if (it == colors.end() || it->second.isEmpty()) return {};
    return QColor(it->second);
}

bool is_dark_theme() { return current_theme_ref() == "dark"; }

void setup_styles() {
    // Before the application object exists, set_theme only records the name; the styles then need
    // a later call.
    if (!qApp) return;
    static bool fusion_set = false;
    if (!fusion_set) {
        // QApplication takes ownership of the style. The flag is set even when creation fails, so
        // it is tried only once.
        if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
        fusion_set = true;
    }
    // The palette serves drawing that reads QPalette and is not covered by a style sheet rule.
    QApplication::setPalette(build_palette(get_colors()));
    qApp->setStyleSheet(build_style_sheet(get_colors()));
}

void set_theme(std::string_view theme_name, QWidget* root, bool with_styles) {
    // Checked before anything is stored, so an unknown name leaves the current theme as it was.
    if (THEMES().find(theme_name) == THEMES().end())
        throw std::invalid_argument("Unknown theme: " + std::string(theme_name));
    current_theme_ref() = std::string(theme_name);
    if (with_styles) setup_styles();
    if (root) {
        restyle_tree(root);
        schedule_titlebar_theme(root->window(), {0, 80, 200});
    }
}

void set_style_name(QWidget* widget, std::string_view name) {
    const QString value = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Skips the costly repolish when nothing changes. An unset property reads as an empty name.
    if (widget->property(kStyleProperty).toString() == value) return;
    widget->setProperty(kStyleProperty, value);
    // Qt evaluates property selectors when a widget is polished, so without this pair the widget
    // would keep its old look.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QString style_name(const QWidget* widget) { return widget->property(kStyleProperty).toString(); }

void restyle_tree(QWidget* root) {
    if (!root) return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren goes through all levels but leaves out the root itself.
    widgets.prepend(root);
    // The list holds plain pointers, so a refresh_theme() slot must not delete widgets of this
    // tree.
    for (QWidget* w : widgets) {
        // Widgets that draw theme colours themselves (log panel, address field, ...)
        // expose a refresh_theme() slot.
        if (w->metaObject()->indexOfMethod("refresh_theme()") >= 0)
            QMetaObject::invokeMethod(w, "refresh_theme", Qt::DirectConnection);
        w->update();
    }
}

void schedule_titlebar_theme(QWidget* window, std::initializer_list<int> delays_ms) {
    if (!window) return;
    QPointer<QWidget> guard(window);
    for (int delay : delays_ms) {
        // The theme is read when the timer fires, so after two quick switches the late timers of
        // the first apply the newer theme. With the window as context, its destruction cancels the
        // timers.
        QTimer::singleShot(delay, window, [guard] {
            if (guard) set_window_titlebar_theme(guard, is_dark_theme());
        });
    }
}

}  // namespace kvx::gui
