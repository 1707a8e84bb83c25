#pragma once
// Following a device through a reboot: after the reboot command the device
// drops its connections and closes its ports; it is back when its FTP service
// greets with 220 and one of its protocol ports listens again.
#include <chrono>
#include <functional>

#include "kvx/device/device_ftp_client.hpp"

namespace kvx {

struct RebootTimings {
    std::chrono::milliseconds first_wait{5000};  // after the reboot command
    int rounds = 12;
    std::chrono::milliseconds round_wait{5000};
    /// Limit of the greeting read in a round (one attempt, no retries), like
    /// the two-second port probes.
    std::chrono::milliseconds greeting_limit{2000};
};

struct RebootProgress {
    bool ftp_up = false;
    bool protocol_up = false;
    int rounds_left = 0;  // counts down from `rounds`
};

enum class RebootOutcome {
    completed,            // FTP and a protocol port are back
    ftp_not_available,    // the FTP service never came back
    protocol_not_ready,   // FTP is back but no protocol port listens
};

/// Waits `first_wait`, then up to `rounds` rounds: when FTP is not yet known to
/// be up and its port answers, read the greeting (one attempt, at most
/// `greeting_limit`); once it is up, probe the
/// protocol ports; an open one ends the rounds. Errors of a round are ignored.
/// `on_waiting` is called before each pause between rounds. Every pause and
/// probe ends with net::OperationCancelled once the device's operation control
/// asks to stop.
RebootOutcome wait_for_reboot(DeviceFtpClient& device, const std::function<void(const RebootProgress&)>& on_waiting,
                              const RebootTimings& timings = {});

}  // namespace kvx
