/*
 * Builds a whole capture in memory and writes it to disk in one go. A file header comes first,
 * then a three-packet TCP handshake, then one packet for each payload in the order given. A single
 * lambda wraps each payload in TCP, IPv4 and Ethernet headers and advances the sender's sequence
 * number, so packets must be produced in conversation order. Capture headers are little-endian,
 * while the network headers inside the frames are big-endian.
 */
#include "pcap_writer.hpp"

#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace kvx::test {

namespace {

void le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void le16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void be16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}
void be32(std::string& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Sums the header as big-endian 16-bit words, folds the carries back in and inverts: a sum of
// 0x2B3C5 folds to 0xB3C7 and gives 0x4C38. The checksum field must still be zero when this runs.
std::uint16_t ip_checksum(const std::string& header) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < header.size(); i += 2)
        sum += static_cast<std::uint8_t>(header[i]) << 8 | static_cast<std::uint8_t>(header[i + 1]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// One side of the connection; seq is the sequence number of the next byte it will send.
struct Endpoint {
    std::uint32_t address;
    std::uint16_t port;
    std::uint32_t seq;
};

}  // namespace

void write_tcp_capture(const std::filesystem::path& file, const std::vector<TcpPayload>& payloads, int server_port) {
    std::string out;
    le32(out, 0xa1b2c3d4);
    le16(out, 2);
    le16(out, 4);
    le32(out, 0);
    le32(out, 0);
    le32(out, 262144);
    le32(out, 1);  // Ethernet
    Endpoint client{0x7F000001, 40000, 1000}, server{0x7F000001, static_cast<std::uint16_t>(server_port), 5000};
    std::uint32_t usec = 0;
    // Both endpoints are taken by reference because the sender's seq must carry over to later
    // packets, where the other side acknowledges it.
    auto packet = [&](Endpoint& from, Endpoint& to, std::uint8_t flags, const std::string& payload) {
        // The IPv4 total length has 16 bits; 65000 bytes plus two 20-byte headers still fit.
        if (payload.size() > 65000) throw std::runtime_error("payload too large for one packet");
        std::string tcp;
        be16(tcp, from.port);
        be16(tcp, to.port);
        be32(tcp, from.seq);
        // The acknowledgement is the next byte expected from the peer, and zero on the first SYN,
        // which has no ACK flag.
        be32(tcp, (flags & 0x10) ? to.seq : 0);
        tcp += '\x50';
        tcp += static_cast<char>(flags);
        be16(tcp, 65535);
        be16(tcp, 0);  // checksum (not verified by the dissectors by default)
        be16(tcp, 0);
        tcp += payload;
        std::string ip{'\x45', '\0'};
        be16(ip, static_cast<std::uint16_t>(20 + tcp.size()));
        be16(ip, 0);
        be16(ip, 0x4000);
        ip += '\x40';
        ip += '\x06';
        be16(ip, 0);
        be32(ip, from.address);
        be32(ip, to.address);
        std::uint16_t sum = ip_checksum(ip);
        ip[10] = static_cast<char>(sum >> 8);
        ip[11] = static_cast<char>(sum & 0xFF);
        std::string frame(12, '\0');
        frame[5] = from.port == client.port ? '\x01' : '\x02';
        frame[11] = from.port == client.port ? '\x02' : '\x01';
        frame += std::string("\x08\x00", 2);
        frame += ip + tcp;
        // Packets are spaced one millisecond apart, so timestamps rise strictly in capture order.
        usec += 1000;
        le32(out, usec / 1000000);
        le32(out, usec % 1000000);
        le32(out, static_cast<std::uint32_t>(frame.size()));
        le32(out, static_cast<std::uint32_t>(frame.size()));
        out += frame;
        // SYN and FIN use up one sequence number although they carry no data: the client's SYN at
        // 1000 makes its next packet start at 1001.
        from.seq += static_cast<std::uint32_t>(payload.size()) + ((flags & 0x03) ? 1 : 0);
    };
    packet(client, server, 0x02, {});  // SYN
    packet(server, client, 0x12, {});  // SYN ACK
    packet(client, server, 0x10, {});  // ACK
    for (const TcpPayload& p : payloads) {
        if (p.from_client) packet(client, server, 0x18, p.bytes);
        else packet(server, client, 0x18, p.bytes);
    }
    std::ofstream(file, std::ios::binary) << out;
}

}  // namespace kvx::test
