#pragma once
#include <chrono>
#include <string>

namespace kvx::detail {
/// True when a TCP connection to ip:port opens within the timeout.
bool probe_tcp_port(const std::string& ip, int port, std::chrono::milliseconds timeout);
}  // namespace kvx::detail
