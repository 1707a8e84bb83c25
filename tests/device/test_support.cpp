/*
 * Starts the helper programs that the device tests talk to and builds clients set up for them.
 * Each constructor launches a child process and blocks until it prints its ready line, then reads
 * the port numbers from that line. A constructed object can therefore be connected to at once. The
 * simulator is asked for port 0 throughout, which leaves the choice of free ports to the system
 * and lets tests run side by side.
 */
#include "test_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "kvx/core/atomic_file.hpp"

namespace kvx::test {
namespace fs = std::filesystem;

// Short limits, so tests that expect a failure finish quickly: two attempts of at most 2 s each,
// 10 ms apart.
FtpOptions quick_options() {
    FtpOptions o;
    o.timeout = std::chrono::milliseconds(2000);
    o.retries = 2;
    o.retry_delay = std::chrono::milliseconds(10);
    return o;
}

PyFtpServer::PyFtpServer(const fs::path& root, const std::string& mode, const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/tests/device/ftp_test_server.py",
                                     "--root", root.string(), "--user", TEST_LOGIN.username, "--password",
                                     TEST_LOGIN.password, "--mode", mode};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process = std::make_unique<ChildProcess>(argv);
    port = field_of(process->wait_for_line("ready port="), "port");
}

HostilePeer::HostilePeer(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/tests/device/hostile_peer.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    process = std::make_unique<ChildProcess>(argv);
    port = field_of(process->wait_for_line("ready port="), "port");
}

std::map<std::string, std::string> Simulator::login_env() {
    return {{FTP_USER_ENV, TEST_LOGIN.username}, {FTP_PASSWORD_ENV, TEST_LOGIN.password}};
}

Simulator::Simulator(const fs::path& root, const std::vector<std::string>& extra, int max_descriptors) {
    std::vector<std::string> argv;
    // In sh -c the first word after the script becomes $0 and the rest "$@", so the simulator's
    // path and options appended below fit in unchanged. exec replaces the shell, so the child
    // process is the simulator itself. Zero or less starts it directly.
    if (max_descriptors > 0)
        argv = {"/bin/sh", "-c", "ulimit -n " + std::to_string(max_descriptors) + " && exec \"$0\" \"$@\""};
    argv.insert(argv.end(), {std::string(KVX_BIN_DIR) + "/velt-kvx-devsim", "--root", root.string(),
                                     "--ftp-port", "0", "--modbus-port", "0", "--iec61850-port", "0",
                                     "--iec104-port", "0", "--dnp3-port", "0", "--reboot-seconds", "1"});
    // Added last, so a test's own --reboot-seconds follows the default of 1.
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The login goes through the environment, not the command line.
    process = std::make_unique<ChildProcess>(argv, login_env());
    const std::string line = process->wait_for_line("devsim ready");
    ftp_port = field_of(line, "ftp");
    modbus_port = field_of(line, "modbus");
    iec61850_port = field_of(line, "iec61850");
    iec104_port = field_of(line, "iec104");
    dnp3_port = field_of(line, "dnp3");
}

DeviceFtpClient Simulator::client(FtpOptions options) const {
    DeviceFtpClient device("127.0.0.1", ftp_port, TEST_LOGIN, options);
    // The order is IEC 61850, IEC 104, DNP3, the same as in cli_port_args().
    device.set_work_protocol_ports({iec61850_port, iec104_port, dnp3_port});
    device.set_modbus_port(modbus_port);
    return device;
}

std::vector<std::string> Simulator::cli_port_args() const {
    return {"--ftp-port", std::to_string(ftp_port), "--modbus-port", std::to_string(modbus_port), "--protocol-ports",
            std::to_string(iec61850_port) + "," + std::to_string(iec104_port) + "," + std::to_string(dnp3_port)};
}

}  // namespace kvx::test
