#pragma once
// One FTP control connection of the simulated device. Commands are handled one
// at a time: the next command is read only after the reply (and any transfer)
// is complete. What a client can make it hold is bounded: a command line (4 KiB),
// an upload (--max-file-bytes), and the time a connection may stay silent
// (--idle-seconds, waiting for a command or for transfer data alike).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio.hpp>

namespace kvx::sim {

class SimDevice;

class FtpSession : public std::enable_shared_from_this<FtpSession> {
public:
    FtpSession(SimDevice& device, asio::ip::tcp::socket socket);
    void start();
    /// Drops the control and data connections (reboot).
    void abort();

private:
    using Next = std::function<void()>;
    void read_command();
    void handle(const std::string& line);
    void reply(const std::string& text, Next next = {});
    void reply_and_read(const std::string& text);
    void command_done(const std::string& verb, const std::string& shown_arg, const std::string& text);

    void on_pasv();
    void on_nlst();
    void on_retr(const std::string& arg);
    void on_stor(const std::string& arg);
    void with_data(std::function<void()> use);
    void send_data(std::shared_ptr<std::string> bytes, const std::string& verb, const std::string& arg);
    void receive_data(const std::string& name, const std::string& verb);
    /// Renews the idle time-out: the connection is closed once it has been
    /// silent for --idle-seconds.
    void touch();
    /// Reads and drops what the client still sends, until it closes.
    void drain();

    SimDevice& device_;
    asio::ip::tcp::socket socket_;
    asio::streambuf input_;
    asio::steady_timer idle_;
    bool user_given_ = false;
    bool logged_in_ = false;
    std::string user_;
    std::optional<std::string> rename_from_;
    std::unique_ptr<asio::ip::tcp::acceptor> passive_;
    std::shared_ptr<asio::ip::tcp::socket> data_;
    std::function<void()> waiting_for_data_;
    std::shared_ptr<std::string> upload_;
};

}  // namespace kvx::sim
