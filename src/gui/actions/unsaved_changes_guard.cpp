/*
 * Turns the unsaved state and the user's answer into one go-or-stop result for actions that would
 * replace or close the configuration.
 */
#include "actions/unsaved_changes_guard.hpp"

#include <kvx/core/translate.hpp>

#include "actions/config_actions_controller.hpp"
#include "actions/shell_host.hpp"

namespace kvx::gui {

bool UnsavedChangesGuard::confirm_continue(ShellHost& app) {
    Host& host = app.host();
    if (!host.config_dirty()) return true;
    const Answer answer = host.ask_yes_no_cancel(
        tr("Unsaved changes"), tr("Current configuration has unsaved changes. Save it before continue?"));
    switch (answer) {
    case Answer::cancel: return false;
    case Answer::no: return true;
    // Writes to the known file without a dialog; save_to_file asks when there is none.
    case Answer::yes: return ConfigActionsController::save_to_file(app, host.config_file_path(), false);
    }
    return false;
}

}  // namespace kvx::gui
