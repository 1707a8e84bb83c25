#pragma once
// Stands in for the independent server of a recorded conversation: answers
// each request of the client under test with the recorded response to the
// recorded request that asks the same thing (matched on the decoded service
// and object names, never on bytes), with the client's invoke id. A request
// without a recorded match is noted and ends the connection: the replay
// never makes up an answer.
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "peer_recording.hpp"

namespace kvx::test {

class ReplayServer {
public:
    explicit ReplayServer(const std::string& model);
    int port() const { return server_.port(); }

    /// Requests that had no recorded match, as readable keys.
    std::vector<std::string> unmatched() const;
    /// Every TPKT frame of the last connection, in order, with its direction.
    struct Frame {
        bool from_client;
        std::string bytes;
    };
    std::vector<Frame> frames() const;
    /// Confirmed requests the client sent on the last connection.
    std::size_t requests() const;

private:
    void serve(asio::ip::tcp::socket& socket);
    void send(asio::ip::tcp::socket& socket, const std::string& frames);

    PeerConversation recording_;
    std::vector<std::pair<std::string, std::string>> responses_;  // request key -> recorded response PDU
    std::string cc_tpdu_, accept_message_, conclude_response_, release_response_;
    mutable std::mutex mutex_;
    std::vector<std::string> unmatched_;
    std::vector<Frame> frames_;
    std::size_t requests_ = 0;
    LoopbackServer server_;
};

/// The key by which a decoded request is matched.
std::string request_key(const std::string& mms_request_pdu);

}  // namespace kvx::test
