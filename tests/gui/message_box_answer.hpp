#pragma once
// Answers the program's next message box, as a user would, from inside its
// nested event loop.
#include <QObject>
#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <QVariant>

#include "widgets/app_message_box.hpp"
#include "widgets/modal_window_manager.hpp"

namespace kvx::gui::test {

/// Answers the next message box with `value` (true: yes) and keeps its text.
inline void answer_next_box(const QVariant& value, QString* text = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, value, text] {
        if (auto* box = qobject_cast<AppMessageBox*>(ModalWindowManager::top())) {
            timer->stop();
            timer->deleteLater();
            if (text) *text = box->message_view()->toPlainText();
            box->finish_with(value);
        }
    });
    timer->start();
}

}  // namespace kvx::gui::test
