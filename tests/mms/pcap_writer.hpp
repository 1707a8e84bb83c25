#pragma once
// Writes a TCP conversation as a capture file (libpcap format, Ethernet,
// IPv4), with the handshake and consistent sequence numbers, so that
// Wireshark's dissectors read it as they would a live capture.
#include <filesystem>
#include <string>
#include <vector>

namespace kvx::test {

struct TcpPayload {
    bool from_client;
    std::string bytes;
};

void write_tcp_capture(const std::filesystem::path& file, const std::vector<TcpPayload>& payloads, int server_port);

}  // namespace kvx::test
