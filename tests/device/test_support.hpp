#pragma once
// Shared pieces of the device integration tests: temporary folders, the
// python FTP server and the device simulator, each on a port of its own choice.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "kvx/device/device_ftp_client.hpp"
#include "kvx/testing/temp_dir.hpp"

namespace kvx::test {

using kvx::testing::TempDir;

inline const FtpLogin TEST_LOGIN{"tester", "Test-Pa55"};

/// Short limits so failure tests finish quickly.
FtpOptions quick_options();

/// pyftpdlib on 127.0.0.1 serving `root` (see ftp_test_server.py).
struct PyFtpServer {
    PyFtpServer(const std::filesystem::path& root, const std::string& mode = "normal",
                const std::vector<std::string>& extra = {});
    std::unique_ptr<ChildProcess> process;
    int port = 0;
};

/// A misbehaving peer on 127.0.0.1 (see hostile_peer.py); `args` are its mode
/// and options.
struct HostilePeer {
    explicit HostilePeer(const std::vector<std::string>& args);
    std::unique_ptr<ChildProcess> process;
    int port = 0;
};

/// The device simulator serving `root`, every port chosen at run time; with
/// `max_descriptors`, it runs under that limit of open files (ulimit -n).
struct Simulator {
    explicit Simulator(const std::filesystem::path& root, const std::vector<std::string>& extra = {},
                       int max_descriptors = 0);
    DeviceFtpClient client(FtpOptions options = quick_options()) const;
    std::unique_ptr<ChildProcess> process;
    int ftp_port = 0, modbus_port = 0, iec61850_port = 0, iec104_port = 0, dnp3_port = 0;
    /// Environment giving the simulator and the tools the test login.
    static std::map<std::string, std::string> login_env();
    /// "--ftp-port N --modbus-port N --protocol-ports A,B,C" for the command-line tool.
    std::vector<std::string> cli_port_args() const;
};

}  // namespace kvx::test
