#pragma once
// Runs a piece of a test on a thread with a small stack, so that a walk that
// recursed once per nesting level would overflow it instead of passing.
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace kvx::testing {

/// Runs `work` on a new thread of `stack_bytes` and waits for it; false when
/// the thread could not be started.
inline bool run_on_small_stack(const std::function<void()>& work, std::size_t stack_bytes = 128 * 1024) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            (*static_cast<const std::function<void()>*>(p))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attr);
    if (started != 0) return false;
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace kvx::testing
