#pragma once
// The shell's parts of the main window and the commands they run: menu bar,
// toolbar, hotkeys, right-click menus, workspace, start screen and template
// dialog. The main frame creates it and forwards its shell operations here.
#include <optional>
#include <string>

#include <QObject>

#include "actions/shell_host.hpp"
#include "menu/menu_core.hpp"

namespace kvx::gui {

class HotKeyManager;
class MainFrame;
class MainToolbar;
class StartScreen;
class UpdateFlows;
class WorkspaceController;

class ShellParts : public QObject {
    Q_OBJECT
public:
    explicit ShellParts(MainFrame& app);

    QWidget* create_menu_bar();
    QWidget* create_toolbar();
    void create_workspace();

    /// The main window's commands by operation name.
    const CommandTable& commands() const { return commands_; }
    void run(const std::string& operation);

    void open_recent_config_file(const std::string& path);
    void open_recent_files_menu(QWidget* anchor);
    void on_close_config();
    void show_start_screen();
    void refresh_start_screen_if_visible();
    void refresh_language();
    std::optional<ShellHost::TemplateChoice> choose_template(const kvx::ProtocolChoices& choices);

    MenuCore* menu_core = nullptr;
    MainToolbar* toolbar = nullptr;
    HotKeyManager* hotkeys = nullptr;
    WorkspaceController* workspace = nullptr;
    StartScreen* start_screen = nullptr;
    /// The update checks (start-up report, automatic and manual check).
    UpdateFlows* updates = nullptr;

private:
    CommandTable build_commands();
    void not_available(const std::string& operation);
    std::shared_ptr<MenuVariable> variable(QString& field);

    MainFrame& app_;
    CommandTable commands_;
};

}  // namespace kvx::gui
