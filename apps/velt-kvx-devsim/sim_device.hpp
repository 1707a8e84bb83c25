#pragma once
// One simulated device: its FTP service, its Modbus/TCP serial read and the
// port of its active protocol, all on one single-threaded io_context. A reboot
// drops every connection and closes every port for a while. It stays up under
// a bad client: a connection it has no descriptor for is turned away and the
// service goes on listening.
#include <functional>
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
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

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
    /// Accepts connections on `acceptor` for as long as it is open, handing
    /// each to `take`; a failed accept (no descriptor left) does not end it.
    void accept_on(std::shared_ptr<asio::ip::tcp::acceptor> acceptor, std::function<void(asio::ip::tcp::socket)> take);
    /// Out of descriptors: closes the connections waiting on `acceptor`,
    /// using the descriptor kept in reserve for it. Answers how many.
    int turn_away_waiting(asio::ip::tcp::acceptor& acceptor);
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
    int spare_fd_ = -1;  // kept in reserve to turn connections away when none is left
};

}  // namespace kvx::sim
