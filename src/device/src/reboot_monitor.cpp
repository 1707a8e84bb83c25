#include "kvx/device/reboot_monitor.hpp"

#include "kvx/net/operation_control.hpp"

namespace kvx {

RebootOutcome wait_for_reboot(DeviceFtpClient& device, const std::function<void(const RebootProgress&)>& on_waiting,
                              const RebootTimings& timings) {
    const net::OperationControl& control = device.operation_control();
    control.waiting("Waiting for " + device.get_ip_addr() + " to restart");
    net::pause_for(timings.first_wait, control);
    RebootProgress progress;
    for (int left = timings.rounds; left > 0; --left) {
        try {
            if (!progress.ftp_up && device.is_ftp_available())
                progress.ftp_up = device.probe_welcome(timings.greeting_limit).find("220") != std::string::npos;
            if (progress.ftp_up) progress.protocol_up = device.is_work_protocol_available().has_value();
        } catch (const net::OperationCancelled&) {
            throw;
        } catch (const std::exception&) {
            // The device is still starting; try again next round.
        }
        if (progress.protocol_up) return RebootOutcome::completed;
        progress.rounds_left = left;
        if (on_waiting) on_waiting(progress);
        control.waiting("Waiting for " + device.get_ip_addr() + " to come back: " +
                        (progress.ftp_up ? "its protocol port" : "its FTP service") + ", " + std::to_string(left) +
                        " attempts remaining");
        net::pause_for(timings.round_wait, control);
    }
    return progress.ftp_up ? RebootOutcome::protocol_not_ready : RebootOutcome::ftp_not_available;
}

}  // namespace kvx
