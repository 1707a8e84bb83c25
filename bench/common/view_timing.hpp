#pragma once
// Timing of the GUI pages' benchmarks: wall-clock intervals, a median line per
// measure against its target, and a way to let a window build and paint what
// is pending before the clock stops.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QWidget>

namespace kvx::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

/// One line: median, min and max of `times` (ms) and the target.
inline void report(const char* what, std::vector<double> times, double target_ms) {
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %8.2f ms  min %8.2f ms  max %8.2f ms  (target < %.0f ms)\n", what,
                times[times.size() / 2], times.front(), times.back(), target_ms);
}

/// Builds and paints what is pending.
inline void settle(QWidget* window) {
    window->repaint();
    QApplication::processEvents();
}

}  // namespace kvx::bench
