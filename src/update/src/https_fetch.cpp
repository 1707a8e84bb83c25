/*
 * Fetches a body over HTTPS with libcurl, into a string or a file, and parses and resolves URLs
 * with libcurl's URL functions. Both public fetchers fill a Sink with their own way of storing a
 * piece and pass it to fetch(), which sets up the transfer, runs it and turns each failure into an
 * UpdateError. Pieces are stored before the status is known, so a caller has to discard them when
 * fetch() throws.
 */
#include "kvx/update/https_fetch.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

#include "kvx/update/update_error.hpp"

namespace kvx {
namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// libcurl's global set-up must not run in several threads at once on every build, so the first
// transfer does it exactly once.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

[[noreturn]] void refuse(const std::string& text) { throw UpdateError(UpdateErrorKind::Check, text); }
[[noreturn]] void unreachable(const std::string& text) { throw UpdateError(UpdateErrorKind::Network, text); }

// Receives the body piece by piece; stops the transfer once the limit is passed
// (an answer without Content-Length is bounded here, one with it before it starts).
struct Sink {
    // Stores one piece and answers false when that fails, which ends the transfer.
    std::function<bool(const char*, size_t)> put;
    std::uint64_t max_bytes = 0;
    std::uint64_t received = 0;
    bool oversize = false;
    bool write_failed = false;
};

// Returning fewer bytes than were handed over makes libcurl abort the transfer, and the flags tell
// fetch() why. The limit is checked before storing: with a limit of 10 and 8 received, a piece of
// 3 is dropped whole.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->received + n > sink->max_bytes) {
        sink->oversize = true;
        return 0;
    }
    sink->received += n;
    if (!sink->put(data, n)) {
        sink->write_failed = true;
        return 0;
    }
    return n;
}

std::string too_large(const FetchLimits& limits) {
    return "Server answer is larger than " + std::to_string(limits.max_bytes) + " bytes";
}

void fetch(const std::string& url, const FetchOptions& options, const FetchLimits& limits, Sink& sink) {
    global_init();
    // The scheme is checked here as well as by the transfer's protocol list, so a
    // plain http address fails with a clear text instead of a library code.
    if (parse_url(url).scheme != "https") refuse("Only https addresses are allowed: " + url);
    Easy easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) unreachable("Cannot start an HTTPS transfer");
    CURL* h = easy.get();
    // Starts out empty, so that a failure for which libcurl writes no text can be told apart
    // below.
    char error_text[CURL_ERROR_SIZE] = {};
    sink.max_bytes = limits.max_bytes;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // With redirects off, a 3xx answer ends as a successful transfer; the status check further
    // down turns it into an error.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!options.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.string().c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
    // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = curl_easy_perform(h);
    // The sink's flags are looked at before the general result, because a transfer stopped by
    // on_body() reports no more than a write error.
    if (sink.oversize || rc == CURLE_FILESIZE_EXCEEDED) refuse(too_large(limits));
    if (sink.write_failed) refuse("Cannot write the downloaded file");
    if (rc != CURLE_OK) {
        std::string text = error_text[0] ? error_text : curl_easy_strerror(rc);
        text += " (" + url + ")";
        // Failures of certificates, scheme or address are refusals the user should see; the
        // remaining ones count as an unreachable server. Both helpers throw, so no case falls
        // through.
        switch (rc) {
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_URL_MALFORMAT:
                refuse(text);
            default:
                unreachable(text);
        }
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {
        // The string belongs to the transfer handle and must not be freed here.
        char* location = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        refuse("Redirect refused: " + url + " -> " + (location ? location : "?"));
    }
    // Other success codes, such as 204 or 206, fail as well, since only a 200 carries the complete
    // body.
    if (status != 200) unreachable("HTTP " + std::to_string(status) + " (" + url + ")");
}

}  // namespace

std::string https_get(const std::string& url, const FetchOptions& options, const FetchLimits& limits) {
    std::string body;
    Sink sink;
    sink.put = [&body](const char* data, size_t n) {
        body.append(data, n);
        return true;
    };
    fetch(url, options, limits, sink);
    return body;
}

void https_download(const std::string& url, const std::filesystem::path& target, const FetchOptions& options,
                    const FetchLimits& limits) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(target.string().c_str(), "wb"), &std::fclose);
    // Thrown outside the try block, so nothing is removed when the file could not be opened.
    if (!file) refuse("Cannot create file: " + target.string());
    Sink sink;
    sink.put = [f = file.get()](const char* data, size_t n) { return std::fwrite(data, 1, n, f) == n; };
    try {
        fetch(url, options, limits, sink);
        // Closing writes out what is still buffered and can fail on a full disk, so its result is
        // checked here rather than lost in the deleter. release() comes first so that the file is
        // not closed twice.
        if (std::fclose(file.release()) != 0) refuse("Cannot write the downloaded file");
    } catch (...) {
        // The file is closed before it is removed, because Windows does not delete a file that is
        // open this way. After release() this does nothing.
        file.reset();
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        throw;
    }
}

// Without flags libcurl demands a scheme it supports, so a relative address is refused here. A
// plain http address still parses; fetch() is what turns it down.
UrlParts parse_url(const std::string& url) {
    Url u(curl_url(), &curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) refuse("Invalid address: " + url);
    auto part = [&u](CURLUPart which, unsigned flags) {
        char* value = nullptr;
        std::string out;
        // A part the URL lacks, or one that cannot be delivered, comes back as an empty string.
        if (curl_url_get(u.get(), which, &value, flags) == CURLUE_OK && value) out = value;
        curl_free(value);
        return out;
    };
    UrlParts parts;
    parts.scheme = part(CURLUPART_SCHEME, 0);
    parts.host = part(CURLUPART_HOST, 0);
    // The default port is filled in, so an address without a port compares equal to one that
    // spells out 443 for https.
    parts.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.path = part(CURLUPART_PATH, 0);
    parts.decoded_path = part(CURLUPART_PATH, CURLU_URLDECODE);
    if (parts.host.empty()) refuse("Invalid address: " + url);
    return parts;
}

// Setting a second URL on a handle that already holds one resolves it against the first: "c.exe"
// on a base path "/a/b/" gives "/a/b/c.exe", but on "/a/b" it gives "/a/c.exe". An absolute
// reference replaces the base, so the result may lie outside it.
std::string resolve_url(const std::string& base, const std::string& reference) {
    Url u(curl_url(), &curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
        refuse("Invalid address: " + reference);
    char* value = nullptr;
    if (curl_url_get(u.get(), CURLUPART_URL, &value, 0) != CURLUE_OK || !value) refuse("Invalid address: " + reference);
    std::string out = value;
    curl_free(value);
    return out;
}

}  // namespace kvx
