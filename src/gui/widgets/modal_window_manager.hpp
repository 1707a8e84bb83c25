#pragma once
// The one stack of open modal windows. The topmost window is shown, raised, holds
// the input (it is application-modal) and the focus; closing it hands input and
// focus back to the window below or to its parent; minimising the main window
// hides the whole stack and restoring it shows the stack again.
//
// Windows opened here are heap objects: close() destroys them.
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kvx::gui {

class ModalWindowManager {
public:
    /// Puts `window` on top of the stack (an earlier entry of it is removed) and,
    /// unless suspended, refreshes. A window not yet shown becomes application-modal.
    static void open(QWidget* window, QWidget* parent = nullptr, QWidget* focus_widget = nullptr);
    /// Removes `window` from the stack and destroys it; with a parent, the previous
    /// modal window (or the parent) gets input and focus back once idle and again
    /// 50 ms later.
    static void close(QWidget* window);
    /// The live top window, or nullptr (destroyed windows are dropped from the top).
    static QWidget* top();
    /// Shows, raises and focuses the top window (nothing while suspended).
    static void refresh();
    static void hide_for_minimize();
    static void restore_after_deiconify();
    static void raise_top();

    /// Live windows of the stack, bottom first; windows hidden for a minimise.
    static std::vector<QWidget*> stack();
    static std::vector<QWidget*> hidden();
    static bool suspended();
    /// The parent a window was opened with.
    static QWidget* parent_of(QWidget* window);

private:
    static void restore_previous(QPointer<QWidget> parent);
};

}  // namespace kvx::gui
