/*
 * Translates Qt window events into signals and two optional callbacks, so the frame inside decides
 * about closing and dropped files.
 */
#include "app/app_window.hpp"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace kvx::gui {

AppWindow::AppWindow(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    // Closing only hides the window; run_application deletes it after the event loop ends.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void AppWindow::destroy_window() {
    // Must be set before close(), which runs closeEvent at once and would otherwise ask
    // on_close_request again.
    closing_ = true;
    close();
}

void AppWindow::closeEvent(QCloseEvent* event) {
    if (closing_ || !on_close_request) {
        event->accept();
        return;
    }
    event->ignore();
    on_close_request();
}

void AppWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // Maximizing also arrives here; comparing with the previous state reports only real
        // changes to or from minimized.
        const bool minimized_now = isMinimized();
        if (minimized_now && !was_minimized_) emit minimized();
        else if (!minimized_now && was_minimized_) emit restored();
        was_minimized_ = minimized_now;
    }
    QWidget::changeEvent(event);
}

bool AppWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) emit activated();
    return QWidget::event(event);
}

void AppWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void AppWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    if (on_drop) on_drop(paths);
}

}  // namespace kvx::gui
