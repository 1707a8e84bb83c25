// Dark or light title bars. Only the Windows desktop window manager offers this;
// on every other platform the window manager decides and the call does nothing.
#include "theme/theme.hpp"

#include <QWidget>

#ifdef Q_OS_WIN
#include <algorithm>

#include <dwmapi.h>
#include <windows.h>
#endif

namespace kvx::gui {

void set_window_titlebar_theme(QWidget* window, bool dark) {
#ifdef Q_OS_WIN
    if (!window) return;
    HWND hwnd = reinterpret_cast<HWND>(window->winId());
    if (!hwnd) return;
    HWND candidates[3] = {hwnd, GetParent(hwnd), GetAncestor(hwnd, GA_ROOT)};
    HWND done[3] = {};
    int n = 0;
    for (HWND h : candidates) {
        if (!h || std::find(done, done + n, h) != done + n) continue;
        done[n++] = h;
        // 20: immersive dark mode on current builds; 19 on early Windows 10 builds.
        const BOOL value = dark ? 1 : 0;
        DwmSetWindowAttribute(h, 20, &value, sizeof(value));
        DwmSetWindowAttribute(h, 19, &value, sizeof(value));
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
#else
    (void)window;
    (void)dark;
#endif
}

}  // namespace kvx::gui
