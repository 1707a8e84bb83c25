#include "kvx/device/version_reply.hpp"

#include <algorithm>
#include <stdexcept>

namespace kvx {

namespace {
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The versions become parts of device file names ("0E0D0200.104"): nothing but
// the device's own form may pass.
void check_version_token(const std::string& token, const char* what) {
    constexpr std::size_t SHOWN = 32;
    if (token.size() == VERSION_HEX_DIGITS && std::all_of(token.begin(), token.end(), is_hex_digit)) return;
    std::string shown = token.substr(0, SHOWN);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    throw std::runtime_error(std::string("Version reply is not in the device's format: the ") + what + " \"" + shown +
                             (token.size() > SHOWN ? "...\"" : "\"") + " is not " +
                             std::to_string(VERSION_HEX_DIGITS) + " hex digits");
}
}  // namespace

std::vector<std::string> split_version_reply(std::string_view reply) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < reply.size()) {
        while (i < reply.size() && is_blank(reply[i])) ++i;
        if (i == reply.size()) break;
        std::string token;
        while (i < reply.size() && !is_blank(reply[i])) {
            if (reply[i] != ';') token += reply[i];
            ++i;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::vector<std::string> version_reply_tokens(std::string_view reply_text) {
    const auto last_break = reply_text.rfind('\n');
    return split_version_reply(last_break == std::string_view::npos ? reply_text : reply_text.substr(last_break + 1));
}

DeviceVersionReply parse_device_version_reply(const std::vector<std::string>& tokens,
                                              std::size_t min_tokens) {
    const std::size_t needed = std::max<std::size_t>(min_tokens, 4);
    if (tokens.size() < needed)
        throw std::runtime_error("Version reply is too short: " + std::to_string(tokens.size()) +
                                 " tokens, " + std::to_string(needed) + " expected");
    check_version_token(tokens[1], "device version");
    check_version_token(tokens[3], "communication unit version");
    return {tokens[1], tokens[3], tokens.back()};
}

}  // namespace kvx
