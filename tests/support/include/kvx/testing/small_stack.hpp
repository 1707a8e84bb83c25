// Runs a function on a thread with a small stack, so that a test shows code
// does not recurse once per level of its input: a recursive walk overflows it.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace kvx::testing {

// False when the thread could not be started; otherwise `fn` has run to its end.
inline bool run_on_small_stack(const std::function<void()>& fn, std::size_t stack_bytes = 128 * 1024) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    auto entry = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&fn)) == 0;
    if (started) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return started;
}

}  // namespace kvx::testing
