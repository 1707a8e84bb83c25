/*
 * Keeps one process-wide stack of modal windows, the last entry on top, and moves visibility and
 * focus along with it. open() pushes an entry and refresh() shows the top one; close() removes an
 * entry and queues restore_previous(), which focuses the new top or, with an empty stack, the
 * window of the closed one's parent. Between hide_for_minimize() and restore_after_deiconify() the
 * state is suspended: entries may still come and go, but refresh() and restore_previous() do
 * nothing.
 */
#include "widgets/modal_window_manager.hpp"

#include <QApplication>
#include <QTimer>

#include <algorithm>

namespace kvx::gui {

namespace {

// Guarded pointers, so a widget destroyed elsewhere reads as null here instead of dangling.
struct Entry {
    QPointer<QWidget> window;
    QPointer<QWidget> parent;
    QPointer<QWidget> focus_widget;
    QPointer<QWidget> parent_focus;  // the parent window's focus widget at opening
};

struct State {
    std::vector<Entry> stack;
    // Windows that hide_for_minimize() itself hid, top first; those already invisible are not
    // listed.
    std::vector<QPointer<QWidget>> hidden;
    bool suspended = false;
};

State& state() {
    static State s;
    return s;
}

// Removes dead entries anywhere in the stack, while top() only pops them off its end.
void drop_dead() {
    auto& st = state().stack;
    st.erase(std::remove_if(st.begin(), st.end(), [](const Entry& e) { return e.window.isNull(); }),
             st.end());
}

// A dialog the window manager minimised together with the main window keeps that
// state while hidden; shown again as it is, it would come up minimised and take
// the main window down with it. It comes back in its normal state.
void show_restored(QWidget* window) {
    // Clears just the minimised bit, so a maximised window stays maximised.
    if (window->windowState() & Qt::WindowMinimized) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

void focus_window(QWidget* window, QWidget* focus_widget) {
    window->raise();
    window->activateWindow();
    if (focus_widget) focus_widget->setFocus(Qt::ActiveWindowFocusReason);
    else window->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace

void ModalWindowManager::open(QWidget* window, QWidget* parent, QWidget* focus_widget) {
    if (!window) return;
    auto& st = state().stack;
    // Reopening a window moves it to the top with its new parent and focus widget instead of
    // listing it twice.
    st.erase(std::remove_if(st.begin(), st.end(), [&](const Entry& e) { return e.window == window; }),
             st.end());
    QWidget* parent_window = parent ? parent->window() : nullptr;
    st.push_back({window, parent, focus_widget, parent_window ? parent_window->focusWidget() : nullptr});
    // Qt ignores a modality change on a visible window until it is shown again, so only a hidden
    // one is changed; a modality set by the caller is kept.
    if (!window->isVisible() && window->windowModality() == Qt::NonModal)
        window->setWindowModality(Qt::ApplicationModal);
    // While suspended the entry just waits for the refresh() at the end of
    // restore_after_deiconify().
    if (!state().suspended) refresh();
}

void ModalWindowManager::close(QWidget* window) {
    if (!window) return;
    auto& s = state();
    QPointer<QWidget> parent;
    // The parent has to be read before the erase below removes the entry that holds it.
    for (const auto& e : s.stack)
        if (e.window == window) parent = e.parent;
    s.stack.erase(std::remove_if(s.stack.begin(), s.stack.end(),
                                 [&](const Entry& e) { return e.window == window || e.window.isNull(); }),
                  s.stack.end());
    // Forgotten here too, so a later restore does not show a window that is about to be destroyed.
    s.hidden.erase(std::remove_if(s.hidden.begin(), s.hidden.end(),
                                  [&](const QPointer<QWidget>& w) { return w == window || w.isNull(); }),
                   s.hidden.end());
    window->hide();
    // Deferred, so close() may be called from a signal of the window itself, as
    // TemplateSelectDialog::run() does.
    window->deleteLater();
    if (parent) {
        // The guarded parent is captured by value: if it dies before the timer fires,
        // restore_previous() gets null.
        QTimer::singleShot(0, [parent] { restore_previous(parent); });
        QTimer::singleShot(50, [parent] { restore_previous(parent); });
    }
}

void ModalWindowManager::restore_previous(QPointer<QWidget> parent) {
    if (state().suspended) return;
    if (QWidget* t = top()) {
        // top() has just popped the dead entries, so back() is the entry of t.
        const auto& e = state().stack.back();
        focus_window(t, e.focus_widget);
        return;
    }
    if (parent) focus_window(parent->window(), parent->window()->focusWidget());
}

QWidget* ModalWindowManager::top() {
    auto& st = state().stack;
    while (!st.empty() && st.back().window.isNull()) st.pop_back();
    return st.empty() ? nullptr : st.back().window.data();
}

void ModalWindowManager::refresh() {
    if (state().suspended) return;
    drop_dead();
    QWidget* t = top();
    if (!t) return;
    const Entry& e = state().stack.back();
    show_restored(t);
    focus_window(t, e.focus_widget);
}

void ModalWindowManager::hide_for_minimize() {
    auto& s = state();
    s.suspended = true;
    s.hidden.clear();
    drop_dead();
    // With A, B, C visible from bottom to top, hidden becomes C, B, A, and the restore walks it
    // backwards to show A, B, C.
    for (auto it = s.stack.rbegin(); it != s.stack.rend(); ++it) {
        if (it->window->isVisible()) {
            it->window->hide();
            s.hidden.push_back(it->window);
        }
    }
}

void ModalWindowManager::restore_after_deiconify() {
    auto& s = state();
    // Shown bottom first so the stack order on screen matches the stack.
    for (auto it = s.hidden.rbegin(); it != s.hidden.rend(); ++it)
        if (*it) show_restored(*it);
    s.hidden.clear();
    // Has to be lifted before refresh(), which would otherwise return early; a window opened while
    // suspended appears now.
    s.suspended = false;
    refresh();
}

void ModalWindowManager::raise_top() { refresh(); }

std::vector<QWidget*> ModalWindowManager::stack() {
    drop_dead();
    std::vector<QWidget*> out;
    for (const auto& e : state().stack) out.push_back(e.window);
    return out;
}

std::vector<QWidget*> ModalWindowManager::hidden() {
    std::vector<QWidget*> out;
    for (const auto& w : state().hidden)
        if (w) out.push_back(w);
    return out;
}

bool ModalWindowManager::suspended() { return state().suspended; }

QWidget* ModalWindowManager::parent_of(QWidget* window) {
    for (const auto& e : state().stack)
        if (e.window == window) return e.parent;
    return nullptr;
}

}  // namespace kvx::gui
