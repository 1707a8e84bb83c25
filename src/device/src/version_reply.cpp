#include "kvx/device/version_reply.hpp"

#include <algorithm>
#include <stdexcept>

namespace kvx {

namespace {
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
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
    return {tokens[1], tokens[3], tokens.back()};
}

}  // namespace kvx
