#pragma once
// Stopping a running network operation from outside, and hearing what it is
// waiting for.
//
// Whoever starts an operation (the window's Cancel button, the command-line
// tool, a test) keeps a std::stop_source and hands its token to the operation
// in an OperationControl. `request_stop()` on that source, from any thread,
// ends the operation within about a tenth of a second: every network wait and
// every pause checks it and throws OperationCancelled. A transfer that is
// cancelled is aborted like any failed transfer, so a device's files stay as
// they were. `on_waiting` hears, on the operation's own thread, what it waits
// for from now on ("Waiting for the reply to RETR INIT.CID from
// 127.0.0.1:721").
//
// An OperationControl is copied into the connections an operation opens; a
// default-constructed one can never be cancelled and reports nothing.
#include <chrono>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace kvx::net {

/// The operation was cancelled through its stop token. Not a network failure:
/// catch it apart from them (it derives from neither NetError nor an FTP error).
/// Its text is "Cancelled by the user", or what the operation did about it.
struct OperationCancelled : std::runtime_error {
    OperationCancelled() : std::runtime_error("Cancelled by the user") {}
    explicit OperationCancelled(const std::string& text) : std::runtime_error(text) {}
};

struct OperationControl {
    /// The token of the starter's std::stop_source.
    std::stop_token stop;
    /// What the operation waits for now; called on the operation's thread.
    std::function<void(const std::string&)> on_waiting;

    bool cancelled() const { return stop.stop_requested(); }
    /// Throws OperationCancelled once a stop was requested.
    void throw_if_cancelled() const;
    /// Tells `on_waiting` (when set) what the operation waits for.
    void waiting(const std::string& what) const;
};

/// How often waits look at the stop token.
inline constexpr std::chrono::milliseconds CANCEL_POLL{50};

/// Sleeps for `pause`, or throws OperationCancelled as soon as a stop is
/// requested.
void pause_for(std::chrono::milliseconds pause, const OperationControl& control);

}  // namespace kvx::net
