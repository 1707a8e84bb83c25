// The shell's parts of the main window: menu bar, toolbar, workspace with start
// screen, the unsaved-changes guard and loading a dropped file. Each operation is
// the one place the main frame asks for that part; the shell's own classes plug
// in here.
#include "app/main_frame.hpp"

#include "widgets/log_frame.hpp"
#include "widgets/qtr.hpp"

#include <QFileInfo>

namespace kvx::gui {

QWidget* MainFrame::create_menu_bar() { return nullptr; }

QWidget* MainFrame::create_toolbar() { return nullptr; }

void MainFrame::create_workspace() {}

void MainFrame::rebuild_menu_bar(const QString& /*open_title*/) {}

void MainFrame::refresh_workspace_language() {}

void MainFrame::refresh_start_screen_if_visible() {}

void MainFrame::show_start_screen() {}

// Until the file actions exist no configuration can be open, so nothing is lost.
bool MainFrame::confirm_continue() { return true; }

// Without registered protocols no extension is claimed by a plug-in.
void MainFrame::load_dropped_file(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    log_frame->log_warn(qtr("Unsupported file type") + QStringLiteral(": ") +
                        (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix));
}

}  // namespace kvx::gui
