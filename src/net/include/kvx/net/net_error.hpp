#pragma once
// Failures of a TCP connection, shared by every network client of the engine.
// Each client maps them onto its own errors (the FTP client onto its FTP errors).
#include <stdexcept>
#include <string>

namespace kvx::net {

enum class NetErrorKind {
    failed,     // refused, unreachable, reset, bad address or port, not connected
    timed_out,  // the exchange did not end within its time limit
    closed,     // the peer closed the connection in the middle of an exchange
    too_long,   // a line or message longer than the reader allows
};

struct NetError : std::runtime_error {
    NetError(NetErrorKind kind, const std::string& text) : std::runtime_error(text), kind(kind) {}
    NetErrorKind kind;
};

}  // namespace kvx::net
