/*
 * Runs one client's FTP control connection as a chain of asynchronous steps: read a line, handle
 * it, write the reply, read the next line. A command that moves data first needs PASV, which opens
 * a one-time listener; the transfer then waits until both the 150 reply is out and the client has
 * connected. Handlers hold the session by shared pointer, so it lives as long as an operation is
 * pending. An idle timer, restarted by commands and received data, holds it weakly. The next
 * command is read only after the current one has been answered, so the state of a transfer needs
 * no queue.
 */
#include "sim_ftp_session.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <istream>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/text_codec.hpp"
#include "sim_device.hpp"

namespace kvx::sim {

using asio::ip::tcp;

namespace {

constexpr const char* FS_DAMAGED = "550 Error 0xff: file system is damaged";
constexpr std::size_t MAX_COMMAND_LINE = 4096;

// Ends a data connection with a reset: the client must not read a refused
// transfer as a whole one.
void reset(asio::ip::tcp::socket& socket) {
    std::error_code ignored;
    socket.set_option(asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The device speaks Windows-1251 on the wire; the simulator's folder holds
// UTF-8 names. Bytes the conversion cannot take pass unchanged.
std::string from_wire(const std::string& bytes) {
    // Falling back to the raw bytes means a name that cannot be converted still reaches the file
    // lookup and does not end the session with an exception.
    try {
        return cp1251_to_utf8(bytes);
    } catch (const std::exception&) {
        return bytes;
    }
}

std::string to_wire(const std::string& utf8) {
    try {
        return utf8_to_cp1251(utf8);
    } catch (const std::exception&) {
        return utf8;
    }
}

}  // namespace

// The size given to the input buffer is what limits a command line: a full buffer without a
// newline makes the read in read_command fail with not_found.
FtpSession::FtpSession(SimDevice& device, tcp::socket socket)
    : device_(device), socket_(std::move(socket)), input_(MAX_COMMAND_LINE), idle_(socket_.get_executor()) {
    std::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
}

void FtpSession::start() {
    touch();
    reply("220 VELT device FTP service ready", [self = shared_from_this()] { self->read_command(); });
}

// Closing the sockets makes the pending operations complete with an error, and their handlers then
// let go of the session. Errors are ignored, so a second call does no harm.
void FtpSession::abort() {
    std::error_code ec;
    socket_.close(ec);
    if (passive_) passive_->close(ec);
    if (data_) data_->close(ec);
    idle_.cancel();
}

void FtpSession::drain() {
    auto scratch = std::make_shared<std::array<char, 4096>>();
    socket_.async_read_some(asio::buffer(*scratch), [self = shared_from_this(), scratch](std::error_code ec, std::size_t) {
        if (ec) return self->abort();
        self->drain();
    });
}

// Setting a new expiry cancels the earlier wait, whose handler then gets an error and returns. An
// idle_seconds of 1.5 becomes 1500 ms.
void FtpSession::touch() {
    idle_.expires_after(std::chrono::milliseconds(static_cast<long long>(device_.options().idle_seconds * 1000)));
    // The timer holds the session only weakly: a session that ended goes away.
    idle_.async_wait([weak = weak_from_this()](std::error_code ec) {
        auto self = weak.lock();
        // Three cases end quietly: the timer was restarted or cancelled, the session is gone, or
        // its socket is already closed.
        if (ec || !self || !self->socket_.is_open()) return;
        trace("ftp: connection idle for " + std::to_string(self->device_.options().idle_seconds) + " s, closed");
        self->reply("421 Idle time-out, closing the connection", [self] { self->abort(); });
    });
}

// The text is held in a shared string because async_write only refers to the buffer, which must
// live until the handler runs. `next` runs only after a successful write; on an error the chain
// stops here.
void FtpSession::reply(const std::string& text, Next next) {
    auto bytes = std::make_shared<std::string>(text + "\r\n");
    asio::async_write(socket_, asio::buffer(*bytes),
                      [self = shared_from_this(), bytes, next = std::move(next)](std::error_code ec, std::size_t) {
                          if (!ec && next) next();
                      });
}

void FtpSession::reply_and_read(const std::string& text) {
    reply(text, [self = shared_from_this()] { self->read_command(); });
}

// The argument for the trace is passed separately from the one used, so that PASS can show "***"
// in place of the password.
void FtpSession::command_done(const std::string& verb, const std::string& shown_arg, const std::string& text) {
    trace("ftp " + verb + (shown_arg.empty() ? "" : " " + shown_arg) + " -> " + text);
    reply_and_read(text);
}

// The read may bring in more than one line. The rest stays in the input buffer and serves the next
// call, so commands sent together are still handled one by one, in order.
void FtpSession::read_command() {
    asio::async_read_until(socket_, input_, "\n", [self = shared_from_this()](std::error_code ec, std::size_t) {
        if (ec == asio::error::not_found) {
            trace("ftp: command line longer than " + std::to_string(MAX_COMMAND_LINE) + " bytes, connection closed");
            // The client gets to read the reply: our side ends first, and what
            // it still sends is read and dropped until it closes (or goes idle).
            return self->reply("500 Command line too long", [self] {
                std::error_code ignored;
                self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                self->drain();
            });
        }
        if (ec) return self->abort();
        self->touch();
        std::istream in(&self->input_);
        std::string line;
        std::getline(in, line);
        // Lines ending in a bare newline are accepted as well as those ending in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        self->handle(from_wire(line));
    });
}

// Splits at the first space only, so file names may contain spaces: "stor my file.cid" gives STOR
// and "my file.cid". Without a space the whole line is the verb and the argument is empty.
void FtpSession::handle(const std::string& line) {
    const auto space = line.find(' ');
    const std::string verb = upper(line.substr(0, space));
    const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);

    if (verb == "USER") {
        // A new USER ends an earlier login; the session is logged in again only after a matching
        // PASS.
        user_ = arg;
        user_given_ = true;
        logged_in_ = false;
        return command_done(verb, arg, "331 Password required");
    }
    if (verb == "PASS") {
        const auto& login = device_.options().login;
        logged_in_ = user_given_ && user_ == login.username && arg == login.password;
        return command_done(verb, "***", logged_in_ ? "230 Logged in" : "530 Login incorrect");
    }
    if (verb == "QUIT") {
        // Traced here and not through command_done, which would go on to read another command
        // after the reply.
        trace("ftp QUIT -> 221 Goodbye");
        return reply("221 Goodbye", [self = shared_from_this()] { self->abort(); });
    }
    // Everything below needs a login, so a new command that must work without one belongs above
    // this line. The argument is kept out of the trace.
    if (!logged_in_) return command_done(verb, "", "530 Please log in first");

    if (verb == "NOOP") return command_done(verb, "", "200 OK");
    if (verb == "PWD") return command_done(verb, "", "257 \"/\" is the current folder");
    if (verb == "TYPE") return command_done(verb, arg, "200 Type set to " + arg);
    if (verb == "PASV") return on_pasv();
    if (verb == "NLST") return on_nlst();
    if (verb == "RETR") return on_retr(arg);
    if (verb == "STOR") return on_stor(arg);
    if (verb == "GVER") {
        if (device_.damaged_fs()) return command_done(verb, "", FS_DAMAGED);
        const auto& o = device_.options();
        return command_done(verb, "", "200 " + o.device_version + "; 0; " + o.comm_unit_version + "; RAM: " + o.ram);
    }
    const auto name = SimFiles::plain_name(arg);
    if (verb == "RNFR") {
        // Cleared first, so a failed RNFR does not leave the name of an earlier one for RNTO to
        // use.
        rename_from_.reset();
        if (name && device_.files().find(*name)) rename_from_ = *name;
        return command_done(verb, arg, rename_from_ ? "350 Ready for RNTO" : "550 No such file");
    }
    if (verb == "RNTO") {
        if (!rename_from_) return command_done(verb, arg, "503 RNFR first");
        // Looked up again because the file may have gone since RNFR. The remembered name is then
        // dropped whatever the outcome, so each RNTO needs its own RNFR.
        auto from = device_.files().find(*rename_from_);
        rename_from_.reset();
        if (!from || !name) return command_done(verb, arg, "550 Rename failed");
        std::error_code ec;
        auto existing = device_.files().find(*name);
        // A different file under the new name is removed first, also when its spelling differs
        // only in case. If both names find the same file, neither removal nor rename runs and the
        // reply is still 250.
        if (existing && *existing != *from) std::filesystem::remove(*existing, ec);
        if (!existing || *existing != *from) std::filesystem::rename(*from, from->parent_path() / *name, ec);
        return command_done(verb, arg, ec ? "550 Rename failed" : "250 Renamed");
    }
    if (verb == "DELE") {
        auto file = name ? device_.files().find(*name) : std::nullopt;
        std::error_code ec;
        if (file) std::filesystem::remove(*file, ec);
        return command_done(verb, arg, file && !ec ? "250 Deleted" : "550 No such file");
    }
    return command_done(verb, arg, "502 Command not implemented");
}

// Each PASV starts afresh: the previous data socket is closed and the previous listener replaced.
void FtpSession::on_pasv() {
    std::error_code ec;
    if (data_) data_->close(ec);
    data_.reset();
    passive_ = std::make_unique<tcp::acceptor>(socket_.get_executor());
    // Every step may fail (no descriptor left): the client hears it, the
    // simulator goes on.
    const auto local = socket_.local_endpoint(ec);
    // Listens on the address the client already reached for its control connection; port 0 lets
    // the system choose.
    const tcp::endpoint endpoint(local.address(), 0);
    if (!ec) passive_->open(endpoint.protocol(), ec);
    if (!ec) passive_->bind(endpoint, ec);
    if (!ec) passive_->listen(1, ec);
    if (ec) {
        // Dropping the half-opened listener makes a following transfer command answer 425.
        passive_.reset();
        return command_done("PASV", "", "425 Cannot open a data connection: " + ec.message());
    }
    auto socket = std::make_shared<tcp::socket>(socket_.get_executor());
    data_ = socket;
    // The handler keeps its own pointer to the socket and compares it with data_, so the late
    // result of an earlier PASV is ignored.
    passive_->async_accept(*socket, [self = shared_from_this(), socket](std::error_code e) {
        if (e || self->data_ != socket) return;
        std::error_code ignored;
        socket->set_option(tcp::no_delay(true), ignored);
        // The slot is emptied before the stored step runs, so that step cannot be started twice.
        if (self->waiting_for_data_) std::exchange(self->waiting_for_data_, nullptr)();
    });
    auto bytes = endpoint.address().to_v4().to_bytes();
    const int port = passive_->local_endpoint(ec).port();
    // The port is sent as two numbers, high byte first: 50000 becomes 195,80, since 195 * 256 + 80
    // = 50000. The address takes the other four numbers, which is why it must be IPv4.
    std::string text = "227 Entering Passive Mode (" + std::to_string(bytes[0]) + "," + std::to_string(bytes[1]) +
                       "," + std::to_string(bytes[2]) + "," + std::to_string(bytes[3]) + "," +
                       std::to_string(port / 256) + "," + std::to_string(port % 256) + ")";
    command_done("PASV", "", text);
}

// The client may connect before or after the 150 reply has been written. The socket is open only
// once the accept has completed; until then the step is parked for the accept handler in on_pasv.
void FtpSession::with_data(std::function<void()> use) {
    if (data_ && data_->is_open())
        use();
    else
        waiting_for_data_ = std::move(use);
}

void FtpSession::on_nlst() {
    if (device_.damaged_fs()) return command_done("NLST", "", FS_DAMAGED);
    if (!passive_) return command_done("NLST", "", "425 Use PASV first");
    auto listing = std::make_shared<std::string>();
    for (const auto& n : device_.files().names()) *listing += to_wire(n) + "\r\n";
    send_data(listing, "NLST", "");
}

// The whole file is read before the 150 reply, so a read failure can still be answered with 550
// and no data connection is used up.
void FtpSession::on_retr(const std::string& arg) {
    const auto name = SimFiles::plain_name(arg);
    const auto file = name ? device_.files().find(*name) : std::nullopt;
    if (!file) return command_done("RETR", arg, "550 No such file");
    if (!passive_) return command_done("RETR", arg, "425 Use PASV first");
    std::shared_ptr<std::string> bytes;
    try {
        bytes = std::make_shared<std::string>(read_file_bytes(*file));
    } catch (const std::exception&) {
        return command_done("RETR", arg, "550 Cannot read file");
    }
    send_data(bytes, "RETR", arg);
}

// Shared by NLST and RETR. The content is captured by every step because the asynchronous write
// only refers to it.
void FtpSession::send_data(std::shared_ptr<std::string> bytes, const std::string& verb, const std::string& arg) {
    reply("150 Opening data connection", [self = shared_from_this(), bytes, verb, arg] {
        self->with_data([self, bytes, verb, arg] {
            asio::async_write(*self->data_, asio::buffer(*bytes),
                              [self, bytes, verb, arg](std::error_code ec, std::size_t) {
                                  std::error_code ignored;
                                  // Closing the data socket is how the client learns that the
                                  // content is complete. The listener goes too, so the next
                                  // transfer needs a new PASV.
                                  self->data_->close(ignored);
                                  self->passive_.reset();
                                  self->command_done(verb, arg + " (" + std::to_string(bytes->size()) + " bytes)",
                                                     ec ? "426 Transfer aborted" : "226 Transfer complete");
                              });
        });
    });
}

void FtpSession::on_stor(const std::string& arg) {
    const std::string vendor = upper(arg);
    // Two names are commands and not files. They are matched in any case, before the name and PASV
    // checks, and no data is transferred for them.
    if (vendor == "REBOOT.COM") {
        trace("ftp STOR reboot.com -> " + device_.options().reboot_reply);
        auto& device = device_;
        // The reboot waits until the reply is written, because it aborts this very session. No
        // further command is read after it.
        return reply(device_.options().reboot_reply, [&device] { device.reboot(); });
    }
    if (vendor == "FORMAT.COM") {
        device_.format();
        return command_done("STOR", arg, "B02 File system formatted");
    }
    const auto name = SimFiles::plain_name(arg);
    if (!name) return command_done("STOR", arg, "553 Invalid file name");
    if (!passive_) return command_done("STOR", arg, "425 Use PASV first");
    // Each upload gets a fresh buffer, so nothing of an earlier one remains in it.
    upload_ = std::make_shared<std::string>();
    reply("150 Ready to receive", [self = shared_from_this(), name = *name, arg] {
        self->with_data([self, name, arg] { self->receive_data(name, arg); });
    });
}

void FtpSession::receive_data(const std::string& name, const std::string& arg) {
    // Received straight into the upload buffer, which grows by doubling up to
    // one byte past the largest file the device takes.
    const std::size_t limit = device_.options().max_file_bytes + 1;
    // With less than 64 KiB free, the buffer grows to at least 1 MiB or to twice its content, but
    // the request never goes past the limit.
    if (upload_->capacity() - upload_->size() < (1u << 16))
        upload_->reserve(std::min(limit, std::max<std::size_t>(1u << 20, upload_->size() * 2)));
    const std::size_t used = upload_->size();
    // The string is stretched over its free capacity so the read can write into it. At least one
    // byte is offered, because a buffer that has reached the limit was refused before coming back
    // here.
    upload_->resize(std::min(limit, std::max(upload_->capacity(), used + 1)));
    data_->async_read_some(asio::buffer(upload_->data() + used, upload_->size() - used),
                           [self = shared_from_this(), used, name, arg](std::error_code ec, std::size_t n) {
        // Cuts off the part the read did not fill; the size is then exactly what has been
        // received. The capacity stays for the next round.
        self->upload_->resize(used + n);
        self->touch();
        if (!ec && self->upload_->size() > self->device_.options().max_file_bytes) {
            // The reset is followed by a reply on the control connection, so the client learns the
            // reason and the session goes on.
            reset(*self->data_);
            self->passive_.reset();
            self->upload_ = std::make_shared<std::string>();
            return self->command_done("STOR", arg,
                                      "552 File larger than " + std::to_string(self->device_.options().max_file_bytes) +
                                          " bytes refused");
        }
        if (!ec) return self->receive_data(name, arg);
        std::error_code ignored;
        self->data_->close(ignored);
        self->passive_.reset();
        // End of file means the client closed its side normally, and only then is the content
        // stored. After any other error the file already on the device stays untouched.
        if (ec != asio::error::eof) return self->command_done("STOR", arg, "426 Transfer aborted");
        try {
            // A file stored under the same name in another case is the one replaced, since target
            // looks for it first.
            write_file_atomic(self->device_.files().target(name), *self->upload_);
        } catch (const std::exception&) {
            return self->command_done("STOR", arg, "552 Cannot store file");
        }
        self->command_done("STOR", arg + " (" + std::to_string(self->upload_->size()) + " bytes)",
                           "226 Transfer complete");
    });
}

}  // namespace kvx::sim
