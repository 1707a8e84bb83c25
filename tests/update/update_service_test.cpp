/*
 * Runs the update service against a live HTTPS server on the loopback address, through the whole
 * path of fetching a manifest, comparing versions, downloading and verifying the updater and
 * handing over to it. One server lasts for the whole suite and keeps the files put on it, so the
 * tests use base folders of their own, while each test gets a fresh application folder. Refusals
 * arrive as UpdateError, which a helper turns into a value so that kind and message can be
 * checked.
 */
#include <gtest/gtest.h>

#include <kvx/core/atomic_file.hpp>
#include <kvx/core/constants.hpp>
#include <kvx/packages/sha256.hpp>
#include <kvx/testing/temp_dir.hpp>
#include <kvx/update/update_error.hpp>
#include <kvx/update/update_service.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "https_test_server.hpp"

namespace kvx {
namespace {

using kvx::test::HttpsTestServer;
using kvx::test::manifest_json;

// The test's updater: a script that records the arguments it was started with.
const std::string UPDATER_SCRIPT = "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/updater-ran\"\n";

// Making a server runs openssl and starts a process, so this is done once per suite and not once
// per test.
class UpdateServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<HttpsTestServer>(); }
    // Destroys the server object at the end of the suite, and with it its two temporary folders.
    static void TearDownTestSuite() { server_.reset(); }

    /// Serves `manifest` as the manifest of base folder `base` and the test updater beside it.
    static void serve(const std::string& base, const std::string& manifest) {
        // The base is joined to the file name as it stands, so it must end with a slash: "newer/"
        // gives "newer/manifest.json".
        server_->put(base + "manifest.json", manifest);
        // The script is the same whatever the manifest says, so the checksum in the manifest alone
        // decides whether it matches.
        server_->put(base + "updater.exe", UPDATER_SCRIPT);
    }

    // Runs the function and returns the UpdateError it throws. Other exceptions pass through and
    // fail the test.
    static UpdateError failure_of(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const UpdateError& e) {
            // Returned by value, because the caught object does not outlive the handler.
            return e;
        }
        // Marks the test as failed but lets it go on, so the caller still needs an error object to
        // look at.
        ADD_FAILURE() << "no UpdateError";
        return UpdateError(UpdateErrorKind::Check, "");
    }

    static inline std::unique_ptr<HttpsTestServer> server_;
    // Not static, so each test gets a new, empty folder, since the framework builds a new fixture
    // object per test.
    kvx::testing::TempDir app_dir_{"update_app"};
};

TEST_F(UpdateServiceTest, ComparesTheServerVersionWithTheRunningOne) {
    struct Case {
        const char* base;
        const char* version;
        bool available;
    };
    // These rows hold while VER_APP is at least 2.0.10 and below 2.0.11, so moving the application
    // version out of that range means changing them.
    const Case cases[] = {{"newer/", "2.0.11", true}, {"same/", "2.0.10", false}, {"older/", "2.0.9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        serve(c.base, manifest_json("VELT_KVX", c.version, "updater.exe", sha256_bytes(UPDATER_SCRIPT), "notes"));
        const UpdateCheck check = UpdateService(server_->options(c.base)).check_update();
        EXPECT_EQ(check.available, c.available);
        EXPECT_EQ(check.local.version, VER_APP);
        EXPECT_EQ(check.local.app, NAME_APP);
        EXPECT_EQ(check.remote.version, c.version);
        EXPECT_EQ(check.remote.notes, "notes");
    }
    // The server's output covers the whole suite, so this looks for the line anywhere in it. It
    // also fixes the user agent the client sends.
    EXPECT_NE(server_->requests().find("request /newer/manifest.json ua=VELT-KVX-Updater/1.0"), std::string::npos);
}

TEST_F(UpdateServiceTest, RefusesManifestOfAnotherAppOrBadJson) {
    // The version is far above the running one, so the refusal can only come from the application
    // name.
    serve("other/", manifest_json("OTHER_APP", "9.0", "updater.exe", sha256_bytes(UPDATER_SCRIPT)));
    // The text stops inside the object, so parsing fails before any key is looked at.
    serve("broken/", "{\"app\": \"VELT_KVX\", ");
    const UpdateError other = failure_of([] { UpdateService(server_->options("other/")).check_update(); });
    EXPECT_STREQ(other.what(), "Manifest app mismatch: local=VELT_KVX, remote=OTHER_APP");
    EXPECT_EQ(other.kind(), UpdateErrorKind::Check);
    const UpdateError broken = failure_of([] { UpdateService(server_->options("broken/")).check_update(); });
    EXPECT_STREQ(broken.what(), "Manifest is not valid JSON");
}

TEST_F(UpdateServiceTest, InstallsVerifiedUpdaterAndHandsOverWithTheFourArguments) {
    serve("install/", manifest_json("VELT_KVX", "2.0.11", "updater.exe", sha256_bytes(UPDATER_SCRIPT)));
    const UpdateService service(server_->options("install/"));
    const UpdateCheck check = service.check_update();
    const auto updater = service.ensure_updater(check.remote, app_dir_.path());
    EXPECT_EQ(updater, app_dir_.path() / "updater.exe");
    // The updater is the only entry, so the download left no partial or temporary file beside it.
    EXPECT_EQ(app_dir_.names(), std::vector<std::string>{"updater.exe"});
    EXPECT_EQ(sha256_file(updater), sha256_bytes(UPDATER_SCRIPT));

    // The launcher runs the test's script (it only writes its arguments down).
    std::vector<std::string> launched;
    // The launcher is passed in, so the test sees the program and arguments that would be started
    // and can run them its own way.
    service.start_updater(app_dir_.path(), EXE_APP, 4242, [&](const std::filesystem::path& program,
                                                              const std::vector<std::string>& args) {
        launched = args;
        // Started through the shell, so the downloaded file needs no execute permission.
        std::vector<std::string> argv = {"/bin/sh", program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // A failed ASSERT returns from this lambda only; the test goes on with the checks below.
        ASSERT_EQ(kvx::test::run_program(argv).exit_code, 0);
    });
    const std::string expected = "--manifest-url " + server_->url("install/manifest.json") + " --app-dir " +
                                 app_dir_.path().string() + " --exe VELT_KVX.exe --pid 4242";
    // The script writes beside itself, hence into the application folder, with the arguments
    // joined by spaces and a newline added by echo.
    EXPECT_EQ(app_dir_.read("updater-ran"), expected + "\n");
    // Four options, each with its value as a separate argument.
    EXPECT_EQ(launched.size(), 8u);
}

TEST_F(UpdateServiceTest, WrongOrMissingChecksumLeavesNoUpdaterAndStartsNothing) {
    // The empty sum makes manifest_json() leave the key out, so the second round covers a manifest
    // with no checksum at all.
    for (const std::string& sum : {std::string(64, '0'), std::string()}) {
        SCOPED_TRACE(sum);
        serve("wrong/", manifest_json("VELT_KVX", "2.0.11", "updater.exe", sum));
        // An updater from before is put in place to show that a refused download does not leave
        // the old one behind to be started.
        app_dir_.write("updater.exe", "an older updater");
        const UpdateService service(server_->options("wrong/"));
        const UpdateManifest manifest = service.load_remote_manifest();
        const UpdateError e = failure_of([&] { service.ensure_updater(manifest, app_dir_.path()); });
        EXPECT_STREQ(e.what(), "updater.exe SHA256 mismatch");
        EXPECT_TRUE(app_dir_.names().empty());
        bool started = false;
        const UpdateError missing = failure_of([&] {
            // Takes any arguments, since it only has to show whether it was called.
            service.start_updater(app_dir_.path(), EXE_APP, 1, [&](auto&&...) { started = true; });
        });
        // With no updater in the folder, start_updater() must throw before it reaches the
        // launcher.
        EXPECT_FALSE(started);
        EXPECT_EQ(std::string(missing.what()), "Updater not found: " + (app_dir_.path() / "updater.exe").string());
    }
}

TEST_F(UpdateServiceTest, UpdaterAddressMustLieUnderTheConfiguredServer) {
    const UpdateService service(server_->options("velt-kvx-win/"));
    UpdateManifest m;
    // A relative address is resolved below the base folder.
    m.updater_url = "bin/updater.exe";
    EXPECT_EQ(service.updater_url(m), server_->url("velt-kvx-win/bin/updater.exe"));
    // A full address is kept unchanged when it lies under the base.
    m.updater_url = server_->url("velt-kvx-win/updater.exe");
    EXPECT_EQ(service.updater_url(m), m.updater_url);
    m.updater_url = "bin/%75pdater%20x.exe";  // escapes that stay inside are fine
    EXPECT_EQ(service.updater_url(m), server_->url("velt-kvx-win/bin/%75pdater%20x.exe"));
    const std::string port = std::to_string(server_->port());
    // The plain rows differ from the base in host name, scheme, port or folder. In the one with @,
    // the text before that sign is user information, so the host is example.org. The folder ending
    // in -evil begins with the base folder's name, so a comparison must include the slash. In the
    // escaped rows %2e is a dot, %2f a slash, %5c a backslash and %00 a null byte:
    // bin/..%2f..%2fother becomes bin/../../other, which climbs out of the base. A lone escaped
    // dot is refused too, though it would stay inside.
    for (const std::string& outside :
         {"https://localhost:" + port + "/velt-kvx-win/updater.exe", "http://127.0.0.1:" + port + "/velt-kvx-win/u.exe",
          std::string("https://127.0.0.1:1/velt-kvx-win/updater.exe"), std::string("../other/updater.exe"),
          std::string("/velt-kvx-win-evil/updater.exe"), "https://127.0.0.1:" + port + "@example.org/velt-kvx-win/x",
          // escapes a server decodes before it walks the path
          std::string("%2e%2e/other/updater.exe"), std::string("%2E%2E%2Fother/updater.exe"),
          std::string("bin/..%2f..%2fother/updater.exe"), std::string("bin/%2e%2e/%2e%2e/other/updater.exe"),
          std::string("..%5c..%5cother/updater.exe"), std::string("bin/%2e/updater.exe"),
          std::string("bin/%00/updater.exe")}) {
        SCOPED_TRACE(outside);
        m.updater_url = outside;
        const UpdateError e = failure_of([&] { service.updater_url(m); });
        // The message quotes the address as the manifest gave it, not a resolved form.
        EXPECT_EQ(std::string(e.what()), "updater_url is outside the update server: " + outside);
    }
    m.updater_url.clear();
    EXPECT_STREQ(failure_of([&] { service.updater_url(m); }).what(), "updater_url is missing in manifest");
}

TEST_F(UpdateServiceTest, RefusesPlainHttpRedirectsAndUnverifiedServers) {
    const std::string port = std::to_string(server_->port());
    struct Case {
        std::string what;
        std::function<void()> run;
        std::string message_start;
    };
    UpdateServiceOptions plain = server_->options();
    plain.base_url = "http://127.0.0.1:" + port + "/velt-kvx-win/";
    UpdateServiceOptions untrusted = server_->options("same/");
    // Without the test certificate as authority, nothing vouches for the self-signed one.
    untrusted.ca_file.clear();
    UpdateServiceOptions wrong_name = server_->options();
    wrong_name.base_url = "https://localhost:" + port + "/same/";
    serve("redirect/", "{}");
    // The calls are wrapped in functions so that failure_of() can catch what they throw, including
    // from the constructor, which is where the first row is refused.
    const Case cases[] = {
        {"plain http base", [&] { UpdateService{plain}; }, "Update server address must use https: http://"},
        {"plain http fetch", [&] { https_get(plain.base_url, {}, server_->options().manifest_limits); },
         "Only https addresses are allowed: http://"},
        {"redirect to another host", [&] { UpdateService(server_->options("redirect/")).check_update(); },
         "Redirect refused: " + server_->url("redirect/manifest.json") + " -> https://localhost:" + port},
        {"certificate of no trusted authority", [&] { UpdateService(untrusted).check_update(); }, "SSL certificate"},
        {"certificate for another name", [&] { UpdateService(wrong_name).check_update(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpdateError e = failure_of(c.run);
        // A refused server counts as a failed check, not as a network fault.
        EXPECT_EQ(e.kind(), UpdateErrorKind::Check);
        // True when the message begins with the given text. An empty start matches everything, so
        // the last row tests the kind alone.
        EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
    }
    // Two redirect requests in a row would mean the client followed the redirect back to this
    // server under its other name.
    EXPECT_EQ(server_->requests().find("request /redirect/manifest.json ua=VELT-KVX-Updater/1.0\nrequest /redirect"),
              std::string::npos);
}

TEST_F(UpdateServiceTest, OversizedAnswersAreCutOff) {
    for (const char* base : {"endless/", "big/"}) {
        SCOPED_TRACE(base);
        UpdateServiceOptions o = server_->options(base);
        // 256 * 1024 is the 262144 in the expected message.
        o.manifest_limits.max_bytes = 256 * 1024;
        const UpdateError e = failure_of([&] { UpdateService(o).check_update(); });
        EXPECT_STREQ(e.what(), "Server answer is larger than 262144 bytes");
        EXPECT_EQ(e.kind(), UpdateErrorKind::Check);
    }
    // The updater download is bounded the same way and leaves nothing behind.
    UpdateServiceOptions o = server_->options("velt-kvx-win/");
    // The updater has a limit of its own, apart from the manifest's.
    o.updater_limits.max_bytes = 1024;
    UpdateManifest m;
    // The leading slash resolves it from the root of the host, so the base address set next must
    // cover the same folder for it to be allowed. The manifest is built by hand, so none is
    // fetched.
    m.updater_url = "/endless/velt-kvx-win/updater.exe";
    o.base_url = server_->url("endless/velt-kvx-win/");
    const UpdateError e = failure_of([&] { UpdateService(o).ensure_updater(m, app_dir_.path()); });
    // The manifest has no checksum either, yet the size limit is reported, since it ends the
    // download before there is anything to verify.
    EXPECT_STREQ(e.what(), "Server answer is larger than 1024 bytes");
    EXPECT_TRUE(app_dir_.names().empty());
}

TEST_F(UpdateServiceTest, SilentOrMissingServerIsUnavailable) {
    UpdateServiceOptions hang = server_->options("hang/");
    hang.manifest_limits.timeout = std::chrono::milliseconds(700);
    const auto start = std::chrono::steady_clock::now();
    const UpdateError timed_out = failure_of([&] { UpdateService(hang).check_update(); });
    // Leaves wide room over the 700 ms limit for a slow machine, yet would still catch a client
    // that fell back to the 15 second default.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(timed_out.kind(), UpdateErrorKind::Network);
    // The first letter is left out so that both "Timed out" and "timed out" match.
    EXPECT_NE(std::string(timed_out.what()).find("imed out"), std::string::npos) << timed_out.what();

    const UpdateError not_found = failure_of([] { UpdateService(server_->options("nothing/")).check_update(); });
    // An HTTP error status counts as the server being unavailable, unlike a manifest that arrives
    // and is refused.
    EXPECT_EQ(not_found.kind(), UpdateErrorKind::Network);
    EXPECT_EQ(std::string(not_found.what()), "HTTP 404 (" + server_->url("nothing/manifest.json") + ")");

    UpdateServiceOptions closed = server_->options();
    // Nothing is expected to listen on port 1, so the connection itself fails.
    closed.base_url = "https://127.0.0.1:1/velt-kvx-win/";
    EXPECT_EQ(failure_of([&] { UpdateService(closed).check_update(); }).kind(), UpdateErrorKind::Network);
}

TEST_F(UpdateServiceTest, ConfiguredDefaultsAndEnvironmentOverride) {
    const UpdateServiceOptions built_in = default_update_options();
    EXPECT_EQ(built_in.manifest_limits.timeout, std::chrono::seconds(15));
    EXPECT_EQ(built_in.updater_limits.timeout, std::chrono::seconds(30));
    EXPECT_EQ(UpdateService(built_in).manifest_url(), built_in.base_url + "manifest.json");
    ::setenv("VELT_KVX_UPDATE_URL", "https://127.0.0.1:9/velt-kvx-win/", 1);
    ::setenv("VELT_KVX_UPDATE_CA", "/tmp/ca.pem", 1);
    // The variables are read on each call, so this second call sees them. They are removed before
    // the checks, so a failing expectation cannot leave them set for later tests.
    const UpdateServiceOptions overridden = default_update_options();
    ::unsetenv("VELT_KVX_UPDATE_URL");
    ::unsetenv("VELT_KVX_UPDATE_CA");
    EXPECT_EQ(overridden.base_url, "https://127.0.0.1:9/velt-kvx-win/");
    EXPECT_EQ(overridden.ca_file, "/tmp/ca.pem");
    // The manifest name is appended directly to the base, so without the slash the address would
    // end in velt-kvx-winmanifest.json. The constructor refuses such a base at once.
    UpdateServiceOptions no_slash = overridden;
    no_slash.base_url = "https://127.0.0.1:9/velt-kvx-win";
    EXPECT_STREQ(failure_of([&] { UpdateService{no_slash}; }).what(),
                 "Update server address must end with \"/\": https://127.0.0.1:9/velt-kvx-win");
}

}  // namespace
}  // namespace kvx
