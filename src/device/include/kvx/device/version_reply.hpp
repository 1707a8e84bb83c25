#pragma once
// The device's answer to "GVER": the reply split at runs of blanks, with every
// semicolon removed from each token. Token 1 is the device firmware version and
// token 3 the communication-unit version (eight hex digits each); the last token
// is the free-RAM figure.
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

/// A version token is exactly this many hex digits.
inline constexpr std::size_t VERSION_HEX_DIGITS = 8;

std::vector<std::string> split_version_reply(std::string_view reply);
/// The tokens of a whole reply text (lines joined by "\n"): a multi-line
/// reply carries the versions on its final line.
std::vector<std::string> version_reply_tokens(std::string_view reply_text);

struct DeviceVersionReply {
    std::string hex_device_version;
    std::string hex_comm_unit;
    std::string ram;
};

/// Reads the versions out of the tokens; fails with a clear text when the reply
/// has fewer than `min_tokens` tokens (the device check needs 5, the factory
/// reset 4; below 4 the versions are not there at all), or when a version is
/// not VERSION_HEX_DIGITS hex digits (the versions name device files, so a
/// reply such as "../../x" must never reach a path).
DeviceVersionReply parse_device_version_reply(const std::vector<std::string>& tokens,
                                              std::size_t min_tokens = 5);

}  // namespace kvx
