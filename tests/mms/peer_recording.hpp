#pragma once
// The recorded conversations of an independent IEC 61850 server in
// ../shared/peers (frames of both directions as hex, one JSON line each) and
// the values a reader must get from them.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvx::test {

inline const std::vector<std::string> PEER_MODELS{"simpleio-goose", "testmodel2", "substation-ied2-ptoc"};

std::filesystem::path peers_dir();
/// True when the recordings are there (tests skip through KVX_REQUIRE_SHARED).
bool peers_available();

/// One message of a conversation: a COTP CR or CC, or the session message
/// the data TPDUs of one direction carry (segments joined).
struct RecordedMessage {
    bool from_client = false;
    bool connection_tpdu = false;  // CR or CC: `bytes` is the whole TPDU
    std::string bytes;
    std::size_t frames = 1;
};

struct PeerConversation {
    std::vector<RecordedMessage> messages;
    std::size_t client_frames = 0;
};

PeerConversation load_conversation(const std::string& model);
nlohmann::json load_expected(const std::string& model);
/// The values an independent client read from the model, leaf by leaf.
nlohmann::json load_values(const std::string& model);
/// The recorded conversation of the values walk of a model.
inline std::string values_conversation(const std::string& model) { return model + "-values"; }

}  // namespace kvx::test
