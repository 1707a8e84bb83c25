#pragma once
// Helpers shared by the widget tests.
#include <QCoreApplication>
#include <QTest>

namespace kvx::gui::test {

/// Points the program's resource lookup at the repository's resources folder.
inline void use_source_resources() { qputenv("VELT_KVX_RESOURCES", KVX_SOURCE_DIR "/resources"); }

/// Lets timers and queued calls run for `ms` milliseconds.
inline void pump(int ms = 0) {
    QCoreApplication::processEvents();
    if (ms > 0) QTest::qWait(ms);
    QCoreApplication::processEvents();
}

}  // namespace kvx::gui::test

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kvx::gui::test {

/// The first visible top-level widget of type W.
template <class W>
W* shown_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<W*>(w); d && d->isVisible()) return d;
    return nullptr;
}

/// Runs `act` on the first W that shows. Polled by a timer, so it also runs
/// inside the nested event loop of a modal window.
template <class W>
void when_window_shown(std::function<void(W*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (W* w = shown_window<W>()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

/// Answers the next file dialog with `path`, a file or a folder (an empty
/// path cancels it). The name is typed into the dialog's name field, as a
/// user would: `selectFile` leaves that field alone while it has the focus,
/// which it has whenever the dialog is the active window.
inline void answer_file_dialog(const QString& path) {
    when_window_shown<QFileDialog>([path](QFileDialog* dialog) {
        if (path.isEmpty()) return dialog->reject();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name) name->setText(path);
        else dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it, QDialog offers it
    });
}

}  // namespace kvx::gui::test
