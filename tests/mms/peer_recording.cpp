/*
 * Reads recorded conversations and their expected values from the shared directory. A conversation
 * is rebuilt line by line: each hex frame loses its TPKT header, is parsed as COTP, and its data
 * is joined with earlier segments of the same direction until the end-of-message mark. Files that
 * cannot be opened raise an exception naming the model, so callers check peers_available first if
 * the data may be absent.
 */
#include "peer_recording.hpp"

#include <fstream>
#include <stdexcept>

#include "kvx/mms/ber.hpp"
#include "kvx/mms/iso_transport.hpp"

namespace kvx::test {

namespace fs = std::filesystem;

fs::path peers_dir() { return fs::path(KVX_SHARED_DIR) / "peers"; }

bool peers_available() { return fs::is_directory(peers_dir() / "recordings"); }

PeerConversation load_conversation(const std::string& model) {
    std::ifstream in(peers_dir() / "recordings" / (model + ".jsonl"));
    if (!in) throw std::runtime_error("cannot read the recording of " + model);
    PeerConversation c;
    std::string line;
    // Each direction tracks its own unfinished message, index 1 being the client, because segments
    // of the two sides may interleave.
    bool open_segment[2] = {false, false};
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        auto j = nlohmann::json::parse(line);
        const bool from_client = j.at("dir") == "c2s";
        if (from_client) ++c.client_frames;
        std::string frame = mms::from_hex(j.at("hex").get<std::string>());
        std::string tpdu = frame.substr(mms::TPKT_HEADER_SIZE);
        mms::CotpTpdu t = mms::parse_cotp(tpdu);
        bool& open = open_segment[from_client ? 1 : 0];
        if (t.kind != mms::CotpKind::data) {
            c.messages.push_back({from_client, true, tpdu, 1});
            continue;
        }
        // The last message in the list may belong to the other side, so the search runs backwards
        // to the newest one of this direction. Three segments thus end up as one message with
        // frames equal to 3.
        if (open) {
            // Continues the last message of this direction.
            for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it)
                if (it->from_client == from_client) {
                    it->bytes.append(t.data);
                    ++it->frames;
                    break;
                }
        } else {
            c.messages.push_back({from_client, false, std::string(t.data), 1});
        }
        // Writes through the reference into open_segment, so the next data TPDU of this direction
        // either continues this message or starts a new one.
        open = !t.end_of_tsdu;
    }
    return c;
}

nlohmann::json load_expected(const std::string& model) {
    std::ifstream in(peers_dir() / "models" / (model + ".expected.json"));
    if (!in) throw std::runtime_error("cannot read the expected values of " + model);
    return nlohmann::json::parse(in);
}

nlohmann::json load_values(const std::string& model) {
    std::ifstream in(peers_dir() / "models" / (model + ".values.json"));
    if (!in) throw std::runtime_error("cannot read the values of " + model);
    return nlohmann::json::parse(in);
}

}  // namespace kvx::test
