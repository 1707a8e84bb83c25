#pragma once
// One MMS client of the simulated device on its IEC 61850 port: the COTP
// connection, the association, then each request answered from the model of
// the CID that was active when the client connected, until the release.
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include <asio.hpp>

#include "kvx/mms/iso_transport.hpp"
#include "sim_mms_model.hpp"

namespace kvx::sim {

class MmsSession : public std::enable_shared_from_this<MmsSession> {
public:
    MmsSession(asio::ip::tcp::socket socket, std::filesystem::path cid);
    void start();
    void abort();

private:
    void read_frame();
    void handle_tpdu(const std::string& tpdu);
    void handle_message(const std::string& message);
    void send(std::string frames, bool close_after = false);
    void write_next();
    void end(const std::string& why);

    asio::ip::tcp::socket socket_;
    std::filesystem::path cid_;
    std::shared_ptr<const SimMmsModel> model_;
    char header_[mms::TPKT_HEADER_SIZE];
    std::string tpdu_;
    mms::CotpAssembler assembler_;
    std::size_t tpdu_size_ = mms::COTP_DEFAULT_TPDU_SIZE;
    std::size_t max_pdu_size_ = 65000;
    int mms_context_id_ = 3;
    int acse_context_id_ = 1;
    bool associated_ = false;
    std::deque<std::pair<std::string, bool>> outgoing_;  // frames, close after them
};

}  // namespace kvx::sim
