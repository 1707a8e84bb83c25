#include "kvx/device/ftp_client.hpp"

#include <algorithm>
#include <cctype>

#include "kvx/core/text_codec.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/net/net_error.hpp"
#include "kvx/net/timed_connection.hpp"

namespace kvx {

namespace {
constexpr std::size_t MAX_REPLY_LINE = 8192;
constexpr std::size_t MAX_REPLY_LINES = 1000;
// The amount of data whose transfer renews the time-out of a transfer.
constexpr std::size_t TRANSFER_PROGRESS_BYTES = 64u << 10;

// How long ABOR and its replies may take after a failed upload.
constexpr std::chrono::milliseconds ABORT_LIMIT{5000};

// The device names its files in the Windows-1251 code page, on the control
// connection and in listings alike. Text from the device becomes UTF-8; the one
// byte the code page leaves undefined becomes "?".
std::string from_device_text(std::string_view bytes) {
    std::string defined(bytes);
    for (char& c : defined)
        if (static_cast<unsigned char>(c) == 0x98) c = '?';
    return cp1251_to_utf8(defined);
}

std::string to_device_text(std::string_view utf8) {
    try {
        return utf8_to_cp1251(utf8);
    } catch (const std::exception&) {
        // The text is not repeated: the line may be the password.
        throw FtpError("Text that the device's code page (Windows-1251) cannot hold");
    }
}
}  // namespace

int parse_pasv_port(std::string_view reply) {
    if (reply.substr(0, 3) != "227") throw FtpReplyError(std::string(reply));
    // The six numbers are the first run of "d,d,d,d,d,d" in the text.
    for (std::size_t start = 3; start < reply.size(); ++start) {
        if (!std::isdigit(static_cast<unsigned char>(reply[start]))) continue;
        int numbers[6];
        std::size_t i = start;
        int count = 0;
        for (; count < 6; ++count) {
            if (i >= reply.size() || !std::isdigit(static_cast<unsigned char>(reply[i]))) break;
            long value = 0;
            while (i < reply.size() && std::isdigit(static_cast<unsigned char>(reply[i]))) {
                value = value * 10 + (reply[i] - '0');
                if (value > 255) break;
                ++i;
            }
            if (value > 255) break;
            numbers[count] = static_cast<int>(value);
            if (count < 5) {
                if (i >= reply.size() || reply[i] != ',') break;
                ++i;
            }
        }
        if (count == 6) {
            int port = numbers[4] * 256 + numbers[5];
            if (port == 0) break;
            return port;
        }
    }
    throw FtpReplyError(std::string(reply));
}

std::string seconds_text(std::chrono::milliseconds duration) {
    const auto tenths = (duration.count() + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10) text += "." + std::to_string(tenths % 10);
    return text + " s";
}

FtpClient::FtpClient(std::string ip_address, int port, FtpLogin login, FtpOptions options)
    : ip_address_(std::move(ip_address)), port_(port), login_(std::move(login)), options_(options) {}

FtpClient::~FtpClient() { close(); }

std::string FtpClient::where() const { return ip_address_ + ":" + std::to_string(port_); }

void FtpClient::set_operation_control(net::OperationControl control) {
    operation_ = std::move(control);
    if (control_) control_->set_control(operation_);
}

void FtpClient::report(const std::string& what) const { operation_.waiting(what); }

template <class Step>
decltype(auto) FtpClient::on_link(Step&& step, std::string_view waiting_for) {
    try {
        return step();
    } catch (const net::NetError& e) {
        switch (e.kind) {
            case net::NetErrorKind::too_long: throw FtpProtoError(std::string("Reply: ") + e.what());
            case net::NetErrorKind::closed: throw FtpNetworkError("Connection closed by the device");
            case net::NetErrorKind::timed_out:
                throw FtpNoAnswerError("No answer from " + where() + " after " + seconds_text(options_.timeout) +
                                       " (timed out waiting for " + std::string(waiting_for) + ")");
            case net::NetErrorKind::failed: break;
        }
        throw FtpNetworkError(e.what());
    }
}

bool FtpClient::is_port_open(const std::string& ip, int port, std::chrono::milliseconds timeout) {
    return net::probe_tcp_port(ip, port, timeout);
}

void FtpClient::connect() {
    const int attempts = options_.retries > 0 ? options_.retries : 1;
    for (int attempt = 1;; ++attempt) {
        try {
            open_and_login();
            return;
        } catch (const FtpConnectError& e) {
            close();
            // A device that connected and then said nothing would only make the
            // user wait the time-out once more per attempt.
            const bool silent = e.failure == ConnectFailure::no_greeting || e.failure == ConnectFailure::no_answer;
            if (attempt >= attempts || silent) throw;
        } catch (...) {
            close();
            throw;
        }
        net::pause_for(options_.retry_delay, operation_);
    }
}

void FtpClient::open_and_login() {
    const auto cannot_connect = [&] {
        std::throw_with_nested(FtpConnectError(ConnectFailure::no_connection, "Cannot connect to " + where()));
    };
    const auto refused = [&](ConnectFailure failure, const std::string& what) {
        throw FtpConnectError(failure, "FTP login refused by " + where() + ": " + what);
    };
    control_ = std::make_unique<net::TimedConnection>(options_.timeout);
    control_->set_control(operation_);
    report("Connecting to " + where());
    try {
        control_->connect(ip_address_, port_);
    } catch (const net::NetError&) {
        cannot_connect();
    }
    FtpReply reply;
    // Each step of the login keeps its own failure; none shows the password.
    try {
        waiting_for_ = "the greeting";
        report("Waiting for the greeting of " + where());
        reply = read_reply();
    } catch (const FtpNoAnswerError& e) {
        throw FtpConnectError(ConnectFailure::no_greeting, e.what());
    } catch (const FtpError&) {
        cannot_connect();
    }
    if (reply.kind() != '2')
        throw FtpConnectError(ConnectFailure::greeting_refused,
                              "FTP service of " + where() + " refused the session: " + reply.text);
    welcome_ = reply.text;
    try {
        send_line("USER " + login_.username);
        reply = read_reply();
        if (reply.kind() == '4' || reply.kind() == '5') refused(ConnectFailure::user_refused, "user name not accepted");
        if (reply.kind() == '3') {
            send_line("PASS " + login_.password);
            reply = read_reply();
        }
    } catch (const FtpNoAnswerError& e) {
        throw FtpConnectError(ConnectFailure::no_answer, e.what());
    } catch (const FtpConnectError&) {
        throw;
    } catch (const FtpError&) {
        cannot_connect();
    }
    // The reply to PASS is not shown: some servers repeat what they were sent.
    if (reply.kind() != '2') refused(ConnectFailure::password_refused, "user name or password not accepted");
    logged_in_ = true;
}

void FtpClient::send_line(std::string_view command) {
    if (!control_ || !control_->is_open()) throw FtpNetworkError("Not connected");
    if (command.find_first_of("\r\n") != std::string_view::npos)
        throw FtpError("Line break in an FTP command");
    std::string line = to_device_text(command);
    line += "\r\n";
    // What the reply answers, for the no-answer text; a password is not named.
    const std::string_view shown = command.substr(0, command.rfind("PASS ", 0) == 0 ? 4 : command.size());
    waiting_for_ = "the reply to " + std::string(shown);
    report("Waiting for the reply to " + std::string(shown) + " from " + where());
    // A command and its reply form one exchange, bounded by the time-out.
    control_->start_exchange();
    on_link([&] { control_->write_all(line); }, waiting_for_);
}

FtpReply FtpClient::read_reply() {
    if (!control_ || !control_->is_open()) throw FtpNetworkError("Not connected");
    // The whole reply, however many lines, must arrive within the time-out.
    control_->start_exchange();
    FtpReplyAssembler assembler;
    for (std::size_t n = 0; n < MAX_REPLY_LINES; ++n) {
        if (assembler.add_line(
                from_device_text(on_link([&] { return control_->read_line(MAX_REPLY_LINE); }, waiting_for_))))
            return assembler.take();
    }
    throw FtpProtoError("Reply with more than " + std::to_string(MAX_REPLY_LINES) + " lines");
}

FtpReply FtpClient::send_command(std::string_view command) {
    send_line(command);
    FtpReply reply = read_reply();
    check_reply(reply);
    return reply;
}

FtpReply FtpClient::send_void_command(std::string_view command) {
    send_line(command);
    FtpReply reply = read_reply();
    expect_completion(reply);
    return reply;
}

std::unique_ptr<net::TimedConnection> FtpClient::open_transfer(std::string_view command) {
    const int data_port = parse_pasv_port(send_command("PASV").text);
    auto data = std::make_unique<net::TimedConnection>(options_.timeout);
    data->set_control(operation_);
    // The data connection goes to the control connection's peer, whatever
    // address the 227 reply names.
    on_link([&] { data->connect(control_->peer_address(), data_port); }, "the data connection");
    try {
        FtpReply reply = send_command(command);
        if (reply.kind() == '2') {
            reply = read_reply();
            check_reply(reply);
        }
        if (reply.kind() != '1') throw FtpReplyError(reply.text);
    } catch (...) {
        // Not a normal close: to a STOR that would be an empty file.
        data->abort();
        throw;
    }
    return data;
}

std::string FtpClient::download_buf_file(const std::string& file_path) {
    send_void_command("TYPE I");
    auto data = open_transfer("RETR " + file_path);
    report("Receiving " + file_path + " from " + where());
    waiting_for_ = "the data of " + file_path;
    std::string bytes = receive_all(*data, options_.max_download_bytes,
                                    "File " + file_path + " is larger than " +
                                        std::to_string(options_.max_download_bytes) + " bytes");
    data->close();
    waiting_for_ = "the end of RETR " + file_path;
    expect_completion(read_reply());
    return bytes;
}

void FtpClient::upload_buf_file(const std::string& file_path, std::string_view bytes) {
    send_void_command("TYPE I");
    auto data = open_transfer("STOR " + file_path);
    const std::string sending = "the device to take " + file_path;
    try {
        // Each chunk renews the time-out: a peer that stops reading stalls the
        // transfer, and a stalled transfer ends with a time-out.
        for (std::size_t at = 0; at < bytes.size(); at += TRANSFER_PROGRESS_BYTES) {
            report("Sending " + file_path + " to " + where() + ": " + std::to_string(at >> 10) + " of " +
                   std::to_string((bytes.size() + 1023) >> 10) + " KiB");
            data->start_exchange();
            on_link([&] { data->write_all(bytes.substr(at, TRANSFER_PROGRESS_BYTES)); }, sending);
        }
        operation_.throw_if_cancelled();
    } catch (...) {
        // A normal close would tell the device that the file is complete.
        data->abort();
        abort_transfer();
        throw;
    }
    // Every byte went out: now, and only now, the end of the file.
    data->shutdown_send();
    data->close();
    waiting_for_ = "the end of STOR " + file_path;
    report("Waiting for " + where() + " to store " + file_path);
    // The device may be storing the whole file now: its reply is awaited even
    // after a cancel (within the time-out), so that the caller knows what the
    // device holds before it decides anything.
    control_->set_control({});
    try {
        expect_completion(read_reply());
    } catch (...) {
        if (control_) control_->set_control(operation_);
        throw;
    }
    control_->set_control(operation_);
}

void FtpClient::abort_transfer() noexcept {
    if (!control_ || !control_->is_open()) return;
    // After a cancel, ABOR is sent and not waited for; otherwise its replies
    // (the transfer's own failure, 426, may come first) get a short limit.
    // The session ends either way: after a failed transfer it may be out of step.
    const bool cancelled = operation_.cancelled();
    control_->set_control({});
    control_->set_timeout(std::min(options_.timeout, ABORT_LIMIT));
    try {
        send_line("ABOR");
        for (int n = 0; n < 2 && !cancelled; ++n) {
            const FtpReply reply = read_reply();
            if (reply.kind() != '1' && reply.kind() != '4') break;
        }
    } catch (...) {
    }
    close();
}

std::optional<std::size_t> FtpClient::file_size(const std::string& file_path) {
    send_void_command("TYPE I");
    send_line("SIZE " + file_path);
    const FtpReply reply = read_reply();
    if (reply.kind() == '5') return std::nullopt;  // not a command this device knows
    check_reply(reply);
    // "213 <size>"
    const std::string_view text(reply.text);
    std::size_t at = 3, size = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t digits = at;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        if (size > (SIZE_MAX - 9) / 10) throw FtpReplyError(reply.text);
        size = size * 10 + static_cast<std::size_t>(text[at] - '0');
    }
    if (text.substr(0, 3) != "213" || at == digits || at != text.size()) throw FtpReplyError(reply.text);
    return size;
}

std::string FtpClient::receive_all(net::TimedConnection& data, std::size_t cap, const std::string& too_large) {
    std::string bytes;
    std::size_t since_progress = 0;
    char chunk[1u << 14];
    for (;;) {
        std::size_t n = on_link([&] { return data.read_some(chunk, sizeof chunk); }, waiting_for_);
        if (n == 0) return bytes;
        if (n > cap - bytes.size()) throw FtpError(too_large);
        // Grow by doubling, but never past the cap.
        if (bytes.size() + n > bytes.capacity())
            bytes.reserve(std::min(cap, std::max(bytes.capacity() * 2, bytes.size() + n)));
        bytes.append(chunk, n);
        // A transfer may take longer than the time-out as long as it moves:
        // each further TRANSFER_PROGRESS_BYTES renew it; a trickle does not.
        since_progress += n;
        if (since_progress >= TRANSFER_PROGRESS_BYTES) {
            since_progress = 0;
            data.start_exchange();
        }
    }
}

std::vector<std::string> FtpClient::list_files() {
    send_command("TYPE A");
    auto data = open_transfer("NLST");
    report("Receiving the file list from " + where());
    waiting_for_ = "the file list";
    std::string text = receive_all(*data, options_.max_listing_bytes, "Listing too large");
    data->close();
    waiting_for_ = "the end of NLST";
    expect_completion(read_reply());
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) names.push_back(from_device_text(line));
        start = end + 1;
    }
    return names;
}

void FtpClient::rename(const std::string& old_name, const std::string& new_name) {
    FtpReply reply = send_command("RNFR " + old_name);
    if (reply.kind() != '3') throw FtpReplyError(reply.text);
    send_void_command("RNTO " + new_name);
}

void FtpClient::delete_file(const std::string& file_name) {
    FtpReply reply = send_command("DELE " + file_name);
    const std::string code = reply.text.substr(0, 3);
    if (code != "250" && code != "200") throw FtpReplyError(reply.text);
}

void FtpClient::quit() {
    send_void_command("QUIT");
    close();
}

void FtpClient::close() noexcept {
    if (control_) control_->close();
    control_.reset();
    logged_in_ = false;
}

}  // namespace kvx
