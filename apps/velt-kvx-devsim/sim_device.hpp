#pragma once
// One simulated device: its FTP service, its Modbus/TCP serial read and the
// port of its active protocol, all on one single-threaded io_context. A reboot
// drops every connection and closes every port for a while.
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio.hpp>

#include "sim_files.hpp"
#include "sim_options.hpp"

namespace kvx::sim {

class FtpSession;
class MmsSession;

/// Prints one line of the simulator's trace (stdout, flushed).
void trace(std::string_view line);

class SimDevice {
public:
    SimDevice(asio::io_context& io, SimOptions options);

    /// Opens the services. Ports given as 0 get free numbers that stay the
    /// same across reboots.
    void start();
    void reboot();
    void format();

    const SimOptions& options() const { return options_; }
    const SimFiles& files() const { return files_; }
    bool damaged_fs() const { return damaged_fs_; }
    void add_session(const std::shared_ptr<FtpSession>& session);

private:
    void open_services();
    void close_services();
    void accept_ftp();
    void accept_modbus();
    void accept_protocol(std::shared_ptr<asio::ip::tcp::acceptor> acceptor, std::string key);
    /// Listens on `port`; a port of 0 becomes the number the system chose.
    std::shared_ptr<asio::ip::tcp::acceptor> listen(int& port);
    int& protocol_port(const std::string& key);

    asio::io_context& io_;
    SimOptions options_;
    SimFiles files_;
    bool damaged_fs_;
    std::shared_ptr<asio::ip::tcp::acceptor> ftp_acceptor_;
    std::shared_ptr<asio::ip::tcp::acceptor> modbus_acceptor_;
    std::vector<std::shared_ptr<asio::ip::tcp::acceptor>> protocol_acceptors_;
    std::list<std::weak_ptr<FtpSession>> sessions_;
    std::list<std::weak_ptr<MmsSession>> mms_sessions_;
    asio::steady_timer reboot_timer_;
};

}  // namespace kvx::sim
