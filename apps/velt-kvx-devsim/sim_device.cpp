/*
 * Opens the listening ports of the simulated device, hands each accepted connection to a session
 * and can take everything down and bring it back. Opening services reads the stored file names to
 * decide which protocol ports to listen on, so a changed set of files shows its effect at the next
 * opening. One accept loop serves every port and ends when its acceptor is closed. Sessions hold
 * themselves alive through their pending operations, while the device keeps weak pointers to the
 * FTP and MMS ones in order to abort them. All of it relies on handlers running one at a time,
 * since nothing here is locked.
 */
#include "sim_device.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "sim_ftp_session.hpp"
#include "sim_modbus.hpp"
#include "sim_mms_session.hpp"

namespace kvx::sim {

using asio::ip::tcp;

void trace(std::string_view line) { std::cout << line << std::endl; }

// No port is opened yet; that is left to start. The spare descriptor is taken now, while
// descriptors are still to be had.
SimDevice::SimDevice(asio::io_context& io, SimOptions options)
    : io_(io),
      options_(std::move(options)),
      files_(options_.root),
      damaged_fs_(options_.damaged_fs),
      reboot_timer_(io),
      spare_fd_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {}

SimDevice::~SimDevice() {
    if (spare_fd_ >= 0) ::close(spare_fd_);
}

// Takes the port by reference and writes the bound number back. With 0 the system may choose
// 40123; that number is stored and bound again after a reboot. A failing step throws.
std::shared_ptr<tcp::acceptor> SimDevice::listen(int& port) {
    auto acceptor = std::make_shared<tcp::acceptor>(io_);
    tcp::endpoint endpoint(asio::ip::make_address(options_.bind_address), static_cast<unsigned short>(port));
    acceptor->open(endpoint.protocol());
    // Lets a reboot bind the same port again while connections of the earlier acceptor are still
    // winding down.
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen();
    port = acceptor->local_endpoint().port();
    return acceptor;
}

void SimDevice::start() {
    // Goes first because it fills in the ports of the active protocols. The loop below then needs
    // numbers only for ports still 0; the acceptor it gets is dropped at once, which closes that
    // port again.
    open_services();
    // Ports of protocols that are not active yet: a number for later.
    for (int* port : {&options_.iec61850_port, &options_.iec104_port, &options_.dnp3_port})
        if (*port == 0) listen(*port);
    trace("devsim ready ftp=" + std::to_string(options_.ftp_port) + " modbus=" + std::to_string(options_.modbus_port) +
          " iec61850=" + std::to_string(options_.iec61850_port) + " iec104=" + std::to_string(options_.iec104_port) +
          " dnp3=" + std::to_string(options_.dnp3_port));
    // How to reach it: the program's settings and the command-line tool's options.
    const auto port = [](int number) { return std::to_string(number); };
    trace("devsim: in velt-kvx set Service > Settings > Device ports to FTP " + port(options_.ftp_port) + ", Modbus " +
          port(options_.modbus_port) + ", IEC 61850 " + port(options_.iec61850_port) + ", IEC 104 " +
          port(options_.iec104_port) + ", DNP3 " + port(options_.dnp3_port) + "; velt-kvx-cli takes --ftp-port " +
          port(options_.ftp_port) + " --modbus-port " + port(options_.modbus_port) + " --protocol-ports " +
          port(options_.iec61850_port) + "," + port(options_.iec104_port) + "," + port(options_.dnp3_port));
}

// Returns a reference so that listen can store the chosen number. Any key other than the first two
// means dnp3, which holds for the three keys active_protocols gives.
int& SimDevice::protocol_port(const std::string& key) {
    if (key == "iec61850") return options_.iec61850_port;
    if (key == "iec104") return options_.iec104_port;
    return options_.dnp3_port;
}

void SimDevice::open_services() {
    ftp_acceptor_ = listen(options_.ftp_port);
    accept_ftp();
    modbus_acceptor_ = listen(options_.modbus_port);
    accept_modbus();
    // The firmware starts the server of the protocol its files enable.
    for (const auto& key : active_protocols(files_.names(), options_.device_version)) {
        auto acceptor = listen(protocol_port(key));
        protocol_acceptors_.push_back(acceptor);
        accept_protocol(acceptor, key);
        trace("protocol " + key + " listening on " + std::to_string(protocol_port(key)));
    }
}

// Acceptors close before the sessions, so no new connection comes in meanwhile. Their pending
// accepts still complete, and accept_on ends its loop there. Sessions that have already ended no
// longer lock and are skipped.
void SimDevice::close_services() {
    std::error_code ec;
    for (auto* acceptor : {&ftp_acceptor_, &modbus_acceptor_}) {
        if (*acceptor) (*acceptor)->close(ec);
        acceptor->reset();
    }
    for (auto& acceptor : protocol_acceptors_) acceptor->close(ec);
    protocol_acceptors_.clear();
    for (auto& weak : sessions_)
        if (auto session = weak.lock()) session->abort();
    sessions_.clear();
    for (auto& weak : mms_sessions_)
        if (auto session = weak.lock()) session->abort();
    mms_sessions_.clear();
}

// Entries of ended sessions are cleared whenever a new one arrives, which keeps the list from
// growing with each connection.
void SimDevice::add_session(const std::shared_ptr<FtpSession>& session) {
    sessions_.remove_if([](const std::weak_ptr<FtpSession>& w) { return w.expired(); });
    sessions_.push_back(session);
}

// Each handler starts the next accept and passes `take` on by moving it, hence the mutable lambda.
// The captured pointer keeps the acceptor alive until the handler has run, even after
// close_services let go of it.
void SimDevice::accept_on(std::shared_ptr<tcp::acceptor> acceptor, std::function<void(tcp::socket)> take) {
    acceptor->async_accept([this, acceptor, take = std::move(take)](std::error_code ec, tcp::socket socket) mutable {
        // A connection may have been accepted just before the acceptor was closed. It arrives
        // without an error, so the open state is tested too and the socket is dropped.
        if (!acceptor->is_open() || ec == asio::error::operation_aborted) return;
        if (!ec) {
            take(std::move(socket));
            return accept_on(acceptor, std::move(take));
        }
        // Most likely out of descriptors: the waiting connections are turned
        // away, and listening goes on (after a pause when that did not help).
        const int turned_away = turn_away_waiting(*acceptor);
        trace("accept failed (" + ec.message() + "): " + std::to_string(turned_away) +
              " waiting connection(s) turned away");
        if (turned_away > 0) return accept_on(acceptor, std::move(take));
        // Without the pause, an accept that keeps failing would spin. The timer is captured by its
        // own handler, because destroying it would cancel the wait.
        auto pause = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(100));
        pause->async_wait([this, acceptor, pause, take = std::move(take)](std::error_code) mutable {
            if (acceptor->is_open()) accept_on(acceptor, std::move(take));
        });
    });
}

// Closing the spare descriptor frees one slot, and that slot takes and closes the waiting
// connections one after another. With three waiting, the fourth accept fails and the answer is 3.
int SimDevice::turn_away_waiting(tcp::acceptor& acceptor) {
    if (spare_fd_ < 0) return 0;
    ::close(spare_fd_);
    int turned_away = 0;
    // The acceptor's descriptor does not block: accept ends when none waits.
    for (; turned_away < 1000; ++turned_away) {
        const int connection = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) break;
        ::close(connection);
    }
    // Taken back for the next time. If this fails the value is negative, the next call answers 0
    // and accept_on pauses instead.
    spare_fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return turned_away;
}

void SimDevice::accept_ftp() {
    accept_on(ftp_acceptor_, [this](tcp::socket socket) {
        // The local pointer ends with this handler; from then on the session's own pending
        // operations own it.
        auto session = std::make_shared<FtpSession>(*this, std::move(socket));
        add_session(session);
        session->start();
    });
}

void SimDevice::accept_modbus() {
    accept_on(modbus_acceptor_, [this](tcp::socket socket) {
        std::make_shared<ModbusSession>(*this, std::move(socket))->start();
    });
}

void SimDevice::accept_protocol(std::shared_ptr<tcp::acceptor> acceptor, std::string key) {
    accept_on(acceptor, [this, key](tcp::socket socket) {
        // The IEC 61850 server answers MMS from the active CID.
        if (key == "iec61850") {
            // Looked up for each connection, so a CID removed since the port was opened sends the
            // client to the plain close below, as for the other protocols.
            if (auto cid = files_.find("INIT.CID")) {
                auto session = std::make_shared<MmsSession>(std::move(socket), *cid);
                mms_sessions_.remove_if([](const std::weak_ptr<MmsSession>& w) { return w.expired(); });
                mms_sessions_.push_back(session);
                session->start();
                return;
            }
        }
        trace("protocol " + key + ": connection accepted and closed");
        std::error_code ignored;
        socket.close(ignored);
    });
}

// Port numbers stay in the options, so the device comes back on the same ones. A reboot_seconds of
// 0.5 waits 500 ms.
void SimDevice::reboot() {
    trace("reboot: every port closed for " + std::to_string(options_.reboot_seconds) + " s");
    close_services();
    reboot_timer_.expires_after(std::chrono::milliseconds(static_cast<long>(options_.reboot_seconds * 1000)));
    reboot_timer_.async_wait([this](std::error_code ec) {
        // Setting the timer again cancels the earlier wait, which ends here, so two reboots in a
        // row open the services once.
        if (ec) return;
        open_services();
        trace("reboot: device is back");
    });
}

// Open ports and sessions stay as they are; the emptied folder changes the active protocols only
// when services are next opened.
void SimDevice::format() {
    files_.remove_all();
    damaged_fs_ = false;
    trace("format: file system emptied");
}

}  // namespace kvx::sim
