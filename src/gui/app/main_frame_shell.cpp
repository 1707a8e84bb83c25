// The shell's parts of the main window: menu bar, toolbar, workspace with start
// screen and section pages, template dialog. Each operation is the one place the
// main frame asks for that part; ShellParts holds the parts and their commands.
#include "app/main_frame.hpp"

#include <QTimer>

#include "app/shell_parts.hpp"
#include "iec61850/iec61850_view_controller.hpp"
#include "workspace/workspace_controller.hpp"

namespace kvx::gui {

QWidget* MainFrame::create_menu_bar() {
    shell = new ShellParts(*this);
    return shell->create_menu_bar();
}

QWidget* MainFrame::create_toolbar() { return shell->create_toolbar(); }

void MainFrame::create_workspace() { shell->create_workspace(); }

void MainFrame::rebuild_menu_bar(const QString& open_title) {
    if (shell && shell->menu_core) shell->menu_core->rebuild(open_title);
}

void MainFrame::refresh_workspace_language() { shell->refresh_language(); }

void MainFrame::refresh_start_screen_if_visible() { shell->refresh_start_screen_if_visible(); }

void MainFrame::show_start_screen() { shell->show_start_screen(); }

void MainFrame::set_protocol_menu() {
    if (shell && shell->workspace) shell->workspace->set_protocol_menu();
}

void MainFrame::open_protocol_data(const std::string& section) {
    bind_document();  // pages of a configuration that was replaced go first
    shell->workspace->open_protocol_data(section);
}

void MainFrame::focus_section_field(std::string_view section, std::string_view field) {
    // The page is asked twice: its tree and form settle within the first moments.
    shell->workspace->open_protocol_data(std::string(section));
    for (int delay : {200, 400})
        QTimer::singleShot(delay, this, [this, name = std::string(field)] {
            if (shell && shell->workspace) Iec61850ViewController::focus_field(shell->workspace->active_frame(), name);
        });
}

void MainFrame::rebuild_menu(const std::string& open_title) { rebuild_menu_bar(QString::fromStdString(open_title)); }

std::optional<ShellHost::TemplateChoice> MainFrame::choose_template(const kvx::ProtocolChoices& choices) {
    return shell->choose_template(choices);
}

}  // namespace kvx::gui
