#pragma once
// Handing work between worker threads and the GUI thread.
//
// Every widget lives on the GUI thread. A worker that needs the GUI (a log line, a
// question, a button state) hands the call over and waits for it to finish; a
// worker's result travels back through the GUI thread's event queue.
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace kvx::gui {

/// True on the thread of the application object.
bool on_gui_thread();

/// Runs `fn` on the GUI thread and waits until it has finished (at once when
/// called on the GUI thread). An exception thrown by `fn` is re-thrown here.
void invoke_on_gui_blocking(const std::function<void()>& fn);

/// Calls `fn` on the GUI thread and returns its result to the calling worker.
template <class F>
auto call_on_gui(F&& fn) -> decltype(fn()) {
    using R = decltype(fn());
    if constexpr (std::is_void_v<R>) {
        invoke_on_gui_blocking(std::function<void()>(std::forward<F>(fn)));
    } else {
        std::optional<R> result;
        invoke_on_gui_blocking([&] { result.emplace(fn()); });
        return std::move(*result);
    }
}

/// A link from worker threads to one GUI object. post() queues a call to run on
/// the object's thread; once the object is gone (detach() in its destructor) posts
/// are dropped, so a late worker never touches a destroyed widget.
class GuiLink {
public:
    explicit GuiLink(QObject* target) : target_(target) {}
    void post(std::function<void()> fn);
    void detach();

private:
    std::mutex mutex_;
    QObject* target_;
};

}  // namespace kvx::gui
