/*
 * Brings up the server in a fixed order: openssl writes a key and certificate into one temporary
 * folder, a Python script is started with them and a second folder to serve, and the port is read
 * from the script's ready line. The addresses and options handed out later depend on that port and
 * certificate.
 */
#include "https_test_server.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kvx::test {

HttpsTestServer::HttpsTestServer() {
    const std::string key = (keys_.path() / "key.pem").string();
    const std::string cert = (keys_.path() / "cert.pem").string();
    const RunResult made = run_program({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                        "subjectAltName=IP:127.0.0.1"});
    // Stops here with openssl's own error text, since the script is started with both files.
    if (made.exit_code != 0) throw std::runtime_error("openssl could not make the test certificate: " + made.err);
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/tests/update/https_test_server.py", "--root",
        root_.path().string(), "--cert", cert, "--key", key});
    port_ = field_of(process_->wait_for_line("ready port="), "port");
}

std::string HttpsTestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

UpdateServiceOptions HttpsTestServer::options(const std::string& base_path) const {
    UpdateServiceOptions o;
    o.base_url = url(base_path);
    // The certificate is self-signed, so it serves as its own authority.
    o.ca_file = keys_.path() / "cert.pem";
    return o;
}

std::string manifest_json(const std::string& app, const std::string& version, const std::string& updater_url,
                          const std::string& updater_sha256, const std::string& notes) {
    // The package checksum is a filler of the right length, 64 hex digits.
    nlohmann::json m = {{"app", app},
                        {"version", version},
                        {"package_url", "package.zip"},
                        {"sha256", std::string(64, 'a')},
                        {"mandatory", false},
                        {"notes", notes}};
    // An empty value leaves the key out, so a test can offer a manifest without it.
    if (!updater_url.empty()) m["updater_url"] = updater_url;
    if (!updater_sha256.empty()) m["updater_sha256"] = updater_sha256;
    return m.dump();
}

}  // namespace kvx::test
