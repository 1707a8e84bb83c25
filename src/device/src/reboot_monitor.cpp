#include "kvx/device/reboot_monitor.hpp"

#include <thread>

namespace kvx {

RebootOutcome wait_for_reboot(DeviceFtpClient& device, const std::function<void(const RebootProgress&)>& on_waiting,
                              const RebootTimings& timings) {
    std::this_thread::sleep_for(timings.first_wait);
    RebootProgress progress;
    for (int left = timings.rounds; left > 0; --left) {
        try {
            if (!progress.ftp_up && device.is_ftp_available())
                progress.ftp_up = device.probe_welcome(timings.greeting_limit).find("220") != std::string::npos;
            if (progress.ftp_up) progress.protocol_up = device.is_work_protocol_available().has_value();
        } catch (const std::exception&) {
            // The device is still starting; try again next round.
        }
        if (progress.protocol_up) return RebootOutcome::completed;
        progress.rounds_left = left;
        if (on_waiting) on_waiting(progress);
        std::this_thread::sleep_for(timings.round_wait);
    }
    return progress.ftp_up ? RebootOutcome::protocol_not_ready : RebootOutcome::ftp_not_available;
}

}  // namespace kvx
