#pragma once
// The ISO 8327 session layer as MMS uses it: CONNECT and ACCEPT around the
// association, data transfer (GIVE TOKENS + DATA TRANSFER, "01 00 01 00")
// for every message, FINISH and DISCONNECT around the release, ABORT.
#include <string>
#include <string_view>

namespace kvx::mms {

enum class SpduKind { connect, accept, refuse, finish, disconnect, abort, data, other };

struct Spdu {
    SpduKind kind = SpduKind::other;
    std::string_view user_data;  // the presentation PDU carried
};

/// Decodes one SPDU (a whole COTP message). Throws MmsError.
Spdu parse_spdu(std::string_view bytes);

std::string session_connect(std::string_view user_data);
std::string session_accept(std::string_view user_data);
std::string session_finish(std::string_view user_data);
std::string session_disconnect(std::string_view user_data);
std::string session_abort();
std::string session_data(std::string_view user_data);

}  // namespace kvx::mms
