#pragma once
// Processor time for benchmarks: the machine is shared, so wall time would
// measure the neighbours too. Children count as well, so a command such as
// `xmllint` run through std::system is measured the same way.
#include <sys/resource.h>

#include <algorithm>
#include <functional>

namespace kvx::bench {

/// CPU seconds (user + system) of this process and its finished children.
inline double cpu_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

/// Best of `runs` CPU times of `fn`, in seconds.
inline double best_cpu_seconds(const std::function<void()>& fn, int runs = 3) {
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        const double t0 = cpu_seconds();
        fn();
        best = std::min(best, cpu_seconds() - t0);
    }
    return best;
}

}  // namespace kvx::bench
