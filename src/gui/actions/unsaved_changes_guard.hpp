#pragma once
// Asks before unsaved edits would be lost: Yes saves first (a cancelled or
// refused save cancels the caller's action), No goes on without saving, Cancel
// stops.
namespace kvx::gui {

class ShellHost;

class UnsavedChangesGuard {
public:
    /// True when the caller may go on.
    static bool confirm_continue(ShellHost& app);
};

}  // namespace kvx::gui
