#include "kvx/net/operation_control.hpp"

#include <condition_variable>
#include <mutex>

namespace kvx::net {

void OperationControl::throw_if_cancelled() const {
    if (cancelled()) throw OperationCancelled();
}

void OperationControl::waiting(const std::string& what) const {
    if (on_waiting) on_waiting(what);
}

void pause_for(std::chrono::milliseconds pause, const OperationControl& control) {
    control.throw_if_cancelled();
    // Woken at once by a stop request, not at the next poll.
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, control.stop, pause, [] { return false; });
    control.throw_if_cancelled();
}

}  // namespace kvx::net
