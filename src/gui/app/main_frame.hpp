#pragma once
// The main window's frame: it builds the window (menu bar, toolbar, workspace,
// status bar, log panel) and owns the application state every other part reaches
// through it: the settings, the open configuration's origin and dirty mark, the
// active protocol, the language and the theme.
#include <kvx/core/app_settings.hpp>

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QAbstractButton;
class QSplitter;
class QVBoxLayout;

namespace kvx::gui {

class AppWindow;
class IPComboBox;
class LogFrame;
class StatusBar;

class MainFrame : public QWidget {
    Q_OBJECT
public:
    MainFrame(AppWindow* master, AppSettings& settings, std::function<void()> on_close, bool admin_mode);
    ~MainFrame() override;

    // ---- state (read by every part through the main window) ----
    AppWindow* master;
    AppSettings& settings;
    bool config_dirty = false;
    QString base_title;
    std::optional<std::string> config_source;
    std::optional<std::string> config_file_path;
    std::function<void()> on_close;
    bool admin_mode;
    std::optional<std::string> current_protocol_id;
    IPComboBox* ip_widget = nullptr;
    QString lang_mode;
    QString table_mode = QStringLiteral("combo");
    QString theme_mode;
    QWidget* menu_bar = nullptr;
    QWidget* toolbar = nullptr;
    QWidget* main_frame = nullptr;
    QWidget* workspace_frame = nullptr;
    StatusBar* statusbar = nullptr;
    LogFrame* log_frame = nullptr;
    QSplitter* paned = nullptr;
    std::map<QString, QAbstractButton*> FTP_buttons;
    std::map<std::string, QPixmap> icons;
    QString icon_path;

    // ---- configuration state and title ----
    void update_window_title();
    void mark_config_dirty();
    void mark_config_clean(std::optional<std::string> source = std::nullopt,
                           std::optional<std::string> file_path = std::nullopt);

    // ---- language and theme ----
    /// Applies lang_mode ("UA" or "EN"; other values change nothing) and
    /// re-translates the window.
    void on_mode_lang();
    void refresh_language();
    /// Every widget below the frame with a lang_key gets its translated text, every
    /// widget with a tooltip_key and a tooltip its translated tooltip.
    void refresh_language_widgets();
    void change_theme(const QString& theme_name);
    /// Reloads the icons in the theme's icon colour and gives every widget with an
    /// icon_name its new picture.
    void refresh_icons();

    // ---- start-up, files, shutdown ----
    void check_templates_on_startup();
    void _on_drop_file(const QStringList& paths);
    /// The unsaved-changes guard: true when the caller may go on.
    bool confirm_continue();
    /// The settings take the window's state: address history, language, theme, geometry.
    void update_settings_from_app();
    static QString get_app_dir();

    /// Position of the sash between workspace and log (for tests).
    void _init_paned_limits();

private:
    void create_widgets();
    void bind_window_events();

    // Parts of the window that the shell (menu bar, toolbar, workspace, start
    // screen, unsaved-changes guard, file actions) provides; see main_frame_shell.cpp.
    QWidget* create_menu_bar();
    QWidget* create_toolbar();
    void create_workspace();
    void rebuild_menu_bar(const QString& open_title = {});
    void refresh_workspace_language();
    void refresh_start_screen_if_visible();
    void show_start_screen();
    void load_dropped_file(const QString& path);

    QVBoxLayout* layout_ = nullptr;
};

/// Sets text on widgets that have one (buttons, labels, group boxes, checkable
/// items); answers false for widgets without a text.
bool set_widget_text(QWidget* widget, const QString& text);

/// "{w}x{h}+{x}+{y}" of a top-level window (frame position, client size).
std::string window_position_text(const QWidget* window);

}  // namespace kvx::gui
