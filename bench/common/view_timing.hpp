#pragma once
// Timing of the GUI pages' benchmarks: wall-clock intervals, a median line per
// measure against its target, and a way to let a window build and paint what
// is pending before the clock stops.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "cpu_time.hpp"

namespace kvx::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

/// One line: median, min and max of `times` (ms) and the target, if any.
inline void report(const char* what, std::vector<double> times, double target_ms = 0) {
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %8.2f ms  min %8.2f ms  max %8.2f ms", what, times[times.size() / 2], times.front(),
                times.back());
    if (target_ms > 0) std::printf("  (target < %.0f ms)", target_ms);
    std::printf("\n");
}

/// Wall-clock and processor times (ms) of the runs of one measure.
struct Timings {
    std::vector<double> wall, cpu;

    /// Runs `action` once and notes its times.
    template <class Action>
    void time(Action&& action) {
        const double c0 = cpu_seconds();
        const auto t0 = Clock::now();
        action();
        wall.push_back(ms_since(t0));
        cpu.push_back(1000 * (cpu_seconds() - c0));
    }
    /// Two lines: the wall-clock times, then the processor times.
    void report(const char* what, double target_ms = 0) const {
        bench::report(what, wall, target_ms);
        bench::report("  processor time", cpu, target_ms);
    }
};

/// A shown window of the given width whose pages stack top to bottom.
struct PageWindow {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);

    explicit PageWindow(int width) {
        window.resize(width, 900);
        window.show();
        QApplication::processEvents();
    }
};

/// Builds and paints what is pending.
inline void settle(QWidget* window) {
    window->repaint();
    QApplication::processEvents();
}

}  // namespace kvx::bench
