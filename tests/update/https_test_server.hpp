#pragma once
// Test helper: the update server of the tests (https_test_server.py) on a
// loopback port chosen at run time, with a self-signed certificate for 127.0.0.1
// made for each run, and the update options that trust exactly that certificate.
#include <memory>
#include <string>

#include <kvx/testing/temp_dir.hpp>
#include <kvx/update/update_service.hpp>

#include "child_process.hpp"

namespace kvx::test {

class HttpsTestServer {
public:
    HttpsTestServer();

    /// https://127.0.0.1:PORT/ followed by `path`.
    std::string url(const std::string& path = {}) const;
    /// Options whose base address is url(base_path) and that trust the test certificate.
    UpdateServiceOptions options(const std::string& base_path = "velt-kvx-win/") const;
    /// Puts a file under the served folder.
    void put(const std::string& path, const std::string& bytes) const { root_.write(path, bytes); }
    /// The request lines printed so far ("request PATH ua=...").
    std::string requests() const { return process_->output(); }
    int port() const { return port_; }

private:
    kvx::testing::TempDir keys_{"https_keys"};
    kvx::testing::TempDir root_{"https_root"};
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

/// A manifest's JSON text; an empty updater hash or address leaves that key out.
std::string manifest_json(const std::string& app, const std::string& version, const std::string& updater_url,
                          const std::string& updater_sha256, const std::string& notes = {});

}  // namespace kvx::test
