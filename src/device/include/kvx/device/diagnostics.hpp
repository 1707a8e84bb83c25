#pragma once
// Console diagnostics of the device layer: errors that are swallowed on purpose
// (the device dropping the connection after a reboot command, a failing QUIT)
// are written here and nowhere else. Tests may redirect them.
#include <functional>
#include <string_view>

namespace kvx {

using DiagnosticSink = std::function<void(std::string_view line)>;

/// Writes one diagnostic line (to stderr unless a sink is installed).
void device_diagnostic(std::string_view line);
/// Installs a sink; an empty function restores stderr. Returns the previous sink.
DiagnosticSink set_device_diagnostic_sink(DiagnosticSink sink);

}  // namespace kvx
