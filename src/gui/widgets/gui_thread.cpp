#include "widgets/gui_thread.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>

namespace kvx::gui {

bool on_gui_thread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void invoke_on_gui_blocking(const std::function<void()>& fn) {
    if (on_gui_thread() || !QCoreApplication::instance()) {
        fn();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}

void GuiLink::post(std::function<void()> fn) {
    // The lock keeps the target alive while the call is queued; the queued call is
    // discarded by Qt when the target is destroyed afterwards.
    std::lock_guard lock(mutex_);
    if (target_) QMetaObject::invokeMethod(target_, std::move(fn), Qt::QueuedConnection);
}

void GuiLink::detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

}  // namespace kvx::gui
