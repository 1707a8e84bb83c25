#pragma once
// One FTP control connection to the device, with the device's reply rules
// (see ftp_reply.hpp): passive mode, binary transfers into and out of memory,
// name listing, rename, delete and raw commands. Passive data connections go to
// the address of the control connection's peer only (the address in the 227
// reply is ignored). The connect, each reply and each stalled transfer give up
// after `timeout`: a device that connected and then went silent is reported as
// "No answer from HOST:PORT after N s (timed out waiting for ...)". The device
// names its files in Windows-1251: names and reply texts are UTF-8 on this side
// and converted at the connection; a refused login says "FTP login refused"
// without the server's reply, which may repeat the password.
//
// An upload that fails, stalls or is cancelled never ends its data connection
// normally (which would tell the device "end of file"): the data connection is
// reset and ABOR is sent on the control connection.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/device/ftp_login.hpp"
#include "kvx/device/ftp_reply.hpp"
#include "kvx/net/operation_control.hpp"

#include "kvx/core/device_ports.hpp"

namespace kvx {

namespace net {
class TimedConnection;
}

inline constexpr int DEVICE_FTP_PORT = DevicePorts{}.ftp;

struct FtpOptions {
    /// Limit for the connect, for each whole reply, and for a transfer that
    /// stalls (moves less than 64 KiB within the limit).
    std::chrono::milliseconds timeout{30000};
    /// Connection attempts of `connect`, and the pause after each failed one.
    int retries = 3;
    std::chrono::milliseconds retry_delay{2000};
    /// A download larger than this is refused rather than filling the memory.
    std::size_t max_download_bytes = 256u << 20;
    /// A name listing larger than this is refused as it arrives.
    std::size_t max_listing_bytes = 1u << 20;
};

class FtpClient {
public:
    FtpClient(std::string ip_address = "0.0.0.0", int port = DEVICE_FTP_PORT,
              FtpLogin login = FtpLogin::configured(), FtpOptions options = {});
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    /// Every wait of this client from now on ends with net::OperationCancelled
    /// once `control`'s stop is requested, and reports what it waits for.
    void set_operation_control(net::OperationControl control);
    const net::OperationControl& operation_control() const { return operation_; }

    /// Opens the control connection, reads the greeting and logs in. Fails with
    /// FtpConnectError saying which step failed (see ConnectFailure). A closed
    /// port or a refused login is tried up to `retries` times; a device that
    /// connects and then does not answer is not tried again.
    void connect();

    /// Opens a TCP connection and closes it at once: true when it opened.
    static bool is_port_open(const std::string& ip, int port = DEVICE_FTP_PORT,
                             std::chrono::milliseconds timeout = std::chrono::seconds(2));

    /// "STOR file_path" in binary mode with the given bytes. On failure the data
    /// connection is reset, never closed normally, ABOR is sent and the session
    /// is closed (it may be out of step): connect again to go on.
    void upload_buf_file(const std::string& file_path, std::string_view bytes);
    /// "SIZE file_path" in binary mode: the size, or nothing when the device
    /// does not answer SIZE (a permanent failure reply).
    std::optional<std::size_t> file_size(const std::string& file_path);
    /// "RETR file_path" in binary mode; the whole file.
    std::string download_buf_file(const std::string& file_path);
    /// NLST of the current folder, names in the order the device sends them.
    std::vector<std::string> list_files();
    void rename(const std::string& old_name, const std::string& new_name);
    void delete_file(const std::string& file_name);

    /// Sends a raw command and returns its reply after the class check.
    FtpReply send_command(std::string_view command);
    /// Sends a raw command that must answer with a completion reply ("2" or "B").
    FtpReply send_void_command(std::string_view command);

    /// QUIT (the reply must be a completion), then closes.
    void quit();
    /// Closes the connection without a word; never fails.
    void close() noexcept;

    const std::string& welcome() const { return welcome_; }
    bool logged_in() const { return logged_in_; }
    const std::string& ip_address() const { return ip_address_; }
    int port() const { return port_; }
    /// "ip:port" as errors and progress texts name the device.
    std::string where() const;

private:
    void open_and_login();
    FtpReply read_reply();
    void send_line(std::string_view command);
    std::unique_ptr<net::TimedConnection> open_transfer(std::string_view command);
    /// Reads a data connection to its end; more than `cap` bytes fail with `too_large`.
    std::string receive_all(net::TimedConnection& data, std::size_t cap, const std::string& too_large);
    /// After a failed upload: ABOR, its replies within a short limit (not
    /// awaited after a cancel), then the session is closed.
    void abort_transfer() noexcept;
    /// Runs one network step, turning its failures into FTP errors; a time-out
    /// becomes FtpNoAnswerError naming `waiting_for`.
    template <class Step>
    decltype(auto) on_link(Step&& step, std::string_view waiting_for);
    /// Tells the operation's listener what this client waits for now.
    void report(const std::string& what) const;

    std::string ip_address_;
    int port_;
    FtpLogin login_;
    FtpOptions options_;
    net::OperationControl operation_;
    std::unique_ptr<net::TimedConnection> control_;
    std::string welcome_;
    std::string waiting_for_;  // what the next reply answers, for the no-answer text
    bool logged_in_ = false;
};

/// "30 s", "0.4 s": a time-out as the no-answer texts give it.
std::string seconds_text(std::chrono::milliseconds duration);

/// Port number of a passive-mode reply "227 ... (h1,h2,h3,h4,p1,p2)". The host
/// part is read but not used. Throws FtpReplyError on any other reply.
int parse_pasv_port(std::string_view reply);

}  // namespace kvx
