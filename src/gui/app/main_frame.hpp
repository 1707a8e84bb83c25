#pragma once
// The main window's frame: it builds the window (menu bar, toolbar, workspace,
// status bar, log panel) and owns the application state every other part reaches
// through it: the settings, the open configuration's origin and dirty mark, the
// active protocol, the language and the theme.
#include "actions/shell_host.hpp"

#include <kvx/core/app_settings.hpp>
#include <kvx/core/host.hpp>
#include <kvx/protocols/base_protocol.hpp>

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;
class QSplitter;
class QVBoxLayout;

namespace kvx::gui {

class AppWindow;
class ConfigDocument;
class DeviceController;
class IPComboBox;
class LogFrame;
class ShellParts;
class StatusBar;

class MainFrame : public QWidget, public kvx::Host, public ShellHost {
    Q_OBJECT
public:
    MainFrame(AppWindow* master, AppSettings& settings_record, std::function<void()> on_close, bool admin_mode);
    ~MainFrame() override;

    // ---- state (read by every part through the main window) ----
    AppWindow* master;
    AppSettings& app_settings;
    QString base_title;
    std::function<void()> on_close;
    bool admin_mode;
    std::unique_ptr<kvx::BaseProtocol> protocol_;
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
    void mark_config_dirty() override;
    void mark_config_clean(std::optional<std::string> source = std::nullopt,
                           std::optional<std::filesystem::path> file_path = std::nullopt) override;
    /// Unsaved: marked so by hand (a change outside the history) or the
    /// document's history has moved away from its last saved point.
    bool config_dirty() const override;
    std::optional<std::string> config_source() const override { return config_source_; }
    std::optional<std::filesystem::path> config_file_path() const override { return config_file_path_; }

    // ---- the open configuration's document ----
    /// The document of the active plug-in's configuration (nullptr without one).
    /// Views refresh on its `changed` signal; its history is the Edit menu's.
    ConfigDocument* document() const {
        bind_document();
        return document_.get();
    }
    /// Follows the plug-in to its current document: a new one (load, template,
    /// download) gets a new document object.
    void bind_document() const;
    void on_undo();
    void on_redo();

    // ---- protocol ----
    /// Makes `protocol_id` the active plug-in; the same id with a live plug-in keeps
    /// it (and its data). An id the registry does not hold fails with
    /// "Unknown protocol: {id}".
    void set_protocol(const std::string& protocol_id) override;
    std::unique_ptr<kvx::BaseProtocol> create_protocol(const std::string& protocol_id) override;
    void adopt_protocol(std::unique_ptr<kvx::BaseProtocol> protocol) override;
    kvx::BaseProtocol* protocol() override { return protocol_.get(); }

    // ---- the engine's host (callable from worker threads) ----
    void log(kvx::LogLevel level, std::string_view message) override;
    void show_message(kvx::MessageKind kind, std::string_view title, std::string_view text) override;
    bool ask_yes_no(std::string_view title, std::string_view text) override;
    kvx::Answer ask_yes_no_cancel(std::string_view title, std::string_view text) override;
    std::optional<std::filesystem::path> ask_open_file(const kvx::FileDialogRequest& request) override;
    std::optional<std::filesystem::path> ask_save_file(const kvx::FileDialogRequest& request) override;
    void set_status(std::string_view text, kvx::StatusColor color) override;
    std::string address_text() const override;
    AppSettings& settings() override { return app_settings; }
    void save_settings() override;
    void focus_section_field(std::string_view section, std::string_view field) override;
    kvx::Host& host() override { return *this; }
    void rebuild_menu(const std::string& open_title = {}) override;
    void open_protocol_data(const std::string& section) override;
    std::optional<TemplateChoice> choose_template(const kvx::ProtocolChoices& choices) override;

    /// Menu bar, toolbar, hotkeys, workspace and start screen with their commands.
    ShellParts* shell = nullptr;
    /// The device operations with the program's one device client.
    DeviceController* device = nullptr;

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
    /// Opens the settings dialog; after a change the settings are saved and the
    /// menu bar is rebuilt with the "Service" menu open.
    void on_settings();
    void on_about();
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
    void set_protocol_menu();

    QVBoxLayout* layout_ = nullptr;
    bool config_dirty_ = false;
    mutable std::unique_ptr<ConfigDocument> document_;
    std::optional<std::string> config_source_;
    std::optional<std::filesystem::path> config_file_path_;
};

/// Sets text on widgets that have one (buttons, labels, group boxes, checkable
/// items); answers false for widgets without a text.
bool set_widget_text(QWidget* widget, const QString& text);

/// "{w}x{h}+{x}+{y}" of a top-level window (frame position, client size).
std::string window_position_text(const QWidget* window);

}  // namespace kvx::gui
