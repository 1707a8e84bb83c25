#include "port_probe.hpp"

#include "kvx/device/ftp_errors.hpp"
#include "timed_connection.hpp"

namespace kvx::detail {

bool probe_tcp_port(const std::string& ip, int port, std::chrono::milliseconds timeout) {
    try {
        TimedConnection probe(timeout);
        probe.connect(ip, port);
        return true;
    } catch (const FtpError&) {
        return false;
    }
}

}  // namespace kvx::detail
