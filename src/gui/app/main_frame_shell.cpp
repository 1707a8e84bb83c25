// The shell's parts of the main window: menu bar, toolbar, workspace with start
// screen and section pages. Each operation is
// the one place the main frame asks for that part; the shell's own classes plug
// in here.
#include "app/main_frame.hpp"


namespace kvx::gui {

QWidget* MainFrame::create_menu_bar() { return nullptr; }

QWidget* MainFrame::create_toolbar() { return nullptr; }

void MainFrame::create_workspace() {}

void MainFrame::rebuild_menu_bar(const QString& /*open_title*/) {}

void MainFrame::refresh_workspace_language() {}

void MainFrame::refresh_start_screen_if_visible() {}

void MainFrame::show_start_screen() {}

void MainFrame::set_protocol_menu() {}

void MainFrame::open_protocol_data(const std::string& /*section*/) {}

void MainFrame::focus_section_field(std::string_view /*section*/, std::string_view /*field*/) {}

void MainFrame::rebuild_menu(const std::string& open_title) { rebuild_menu_bar(QString::fromStdString(open_title)); }

}  // namespace kvx::gui
