/*
 * Passes diagnostic lines to a replaceable sink, or to standard error while none is set, with one
 * mutex guarding both use and replacement.
 */
#include "kvx/device/diagnostics.hpp"

#include <iostream>
#include <mutex>
#include <utility>

namespace kvx {

namespace {
std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}
DiagnosticSink& sink() {
    static DiagnosticSink s;
    return s;
}
}  // namespace

void device_diagnostic(std::string_view line) {
    std::lock_guard lock(sink_mutex());
    if (sink())
        sink()(line);
    else
        std::cerr << line << std::endl;
}

DiagnosticSink set_device_diagnostic_sink(DiagnosticSink s) {
    std::lock_guard lock(sink_mutex());
    return std::exchange(sink(), std::move(s));
}

}  // namespace kvx
