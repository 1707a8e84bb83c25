#pragma once
// GET over HTTPS and nothing else: the peer's certificate and host name are
// verified, redirects are not followed (a 3xx answer is refused with its
// target), every transfer has a connect and a total time-out and a byte limit.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kvx {

struct FetchLimits {
    std::chrono::milliseconds timeout;
    std::uint64_t max_bytes;
    std::chrono::milliseconds connect_timeout{10000};
};

struct FetchOptions {
    std::string user_agent;
    /// PEM file of the certificate authorities to trust; empty: the system's.
    std::filesystem::path ca_file;
};

/// The body of a 200 answer. Throws UpdateError: Network for an unreachable
/// server, a time-out or an HTTP error status; Check for anything refused
/// (another scheme, a failed certificate check, a redirect, a body over the limit).
std::string https_get(const std::string& url, const FetchOptions& options, const FetchLimits& limits);

/// As https_get, the body written to `target` (created or truncated). On failure
/// `target` is removed.
void https_download(const std::string& url, const std::filesystem::path& target, const FetchOptions& options,
                    const FetchLimits& limits);

/// The parts of an absolute URL that decide where a request goes.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;  ///< the scheme's default port when the URL gives none
    std::string path;  ///< with dot segments removed
    /// `path` with its percent-escapes decoded ("%2e%2e/" is "../"); empty when
    /// an escape stands for a control character.
    std::string decoded_path;
};

/// Parses an absolute URL; throws UpdateError (Check) when it is not one.
UrlParts parse_url(const std::string& url);
/// `reference` (absolute, or relative to `base`) as an absolute URL.
std::string resolve_url(const std::string& base, const std::string& reference);

}  // namespace kvx
