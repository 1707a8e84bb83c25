// FtpClient against an independent FTP server (pyftpdlib) on loopback.
#include <gtest/gtest.h>

#include <chrono>

#include "kvx/device/ftp_client.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "test_support.hpp"

namespace kvx {
namespace {
using namespace kvx::test;
using namespace std::chrono_literals;

// Makes a repeatable pattern of size + 4 bytes. The i / 7 term keeps it from repeating every 256
// bytes, so a lost or swapped block shows up in the comparison. At i = 7 the sum is 917 + 1 = 918,
// which is stored as 150.
std::string binary_payload(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    bytes += "\r\n\n\r";  // line ends must pass unchanged in binary mode
    return bytes;
}

// One server and one directory serve all tests of this fixture, while each test opens its own
// connection. Files stay between tests, so a test has to delete what it uploads: the listing test
// expects to see its own files and nothing else.
class FtpClientTest : public ::testing::Test {
protected:
    // The directory comes first because the server is started on its path. The teardown runs the
    // other way round, so the server is gone before its files are removed.
    static void SetUpTestSuite() {
        root = std::make_unique<TempDir>("pyftp");
        server = std::make_unique<PyFtpServer>(root->path());
    }
    static void TearDownTestSuite() {
        server.reset();
        root.reset();
    }
    // The client comes back already logged in. A failed login throws from here and ends the
    // calling test.
    std::unique_ptr<FtpClient> connected() {
        auto ftp = std::make_unique<FtpClient>("127.0.0.1", server->port, TEST_LOGIN, quick_options());
        ftp->connect();
        return ftp;
    }
    static std::unique_ptr<TempDir> root;
    static std::unique_ptr<PyFtpServer> server;
};
std::unique_ptr<TempDir> FtpClientTest::root;
std::unique_ptr<PyFtpServer> FtpClientTest::server;

TEST_F(FtpClientTest, GreetingTransfersListingRenameDelete) {
    FtpClient ftp("127.0.0.1", server->port, TEST_LOGIN, quick_options());
    ftp.connect();
    EXPECT_EQ(ftp.welcome().substr(0, 4), "220 ");
    // The content is checked on the server's disk and again after the download, so an upload and a
    // download that change bytes in opposite ways cannot hide each other.
    const std::string payload = binary_payload(300000);
    ftp.upload_buf_file("data.bin", payload);
    EXPECT_EQ(root->read("data.bin"), payload);
    EXPECT_EQ(ftp.download_buf_file("data.bin"), payload);
    // A file of zero bytes must still be created, and reading it must give an empty string and no
    // error.
    ftp.upload_buf_file("empty.bin", "");
    EXPECT_EQ(ftp.download_buf_file("empty.bin"), "");
    auto names = ftp.list_files();
    // The server promises no order for its listing, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data.bin", "empty.bin"}));
    ftp.rename("data.bin", "renamed.bin");
    ftp.delete_file("empty.bin");
    EXPECT_EQ(root->names(), std::vector<std::string>{"renamed.bin"});
    ftp.delete_file("renamed.bin");
    ftp.quit();
    EXPECT_FALSE(ftp.logged_in());
}

TEST_F(FtpClientTest, WrongLoginGivesUpAfterTheRetries) {
    FtpOptions options = quick_options();
    options.retries = 3;
    FtpClient ftp("127.0.0.1", server->port, FtpLogin{"tester", "wrong-secret"}, options);
    try {
        ftp.connect();
        FAIL() << "login accepted";
    } catch (const FtpConnectError& e) {
        EXPECT_EQ(e.failure, ConnectFailure::password_refused);
        EXPECT_EQ(std::string(e.what()), "FTP login refused by 127.0.0.1:" + std::to_string(server->port) +
                                             ": user name or password not accepted");
        const std::string full = describe_error(e);
        EXPECT_NE(full.find("FTP login refused"), std::string::npos) << full;
        EXPECT_EQ(full.find("wrong-secret"), std::string::npos) << full;
    }
    // The failed attempts must leave the client in the logged-out state, as quit does.
    EXPECT_FALSE(ftp.logged_in());
}

TEST_F(FtpClientTest, FailedRepliesCarryTheirText) {
    // All failures below happen on one connection, and that connection has to survive them.
    auto client = connected();
    FtpClient& ftp = *client;
    try {
        ftp.download_buf_file("missing.bin");
        FAIL();
    } catch (const FtpPermError& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 3), "550");
    }
    // The first digit of the reply picks the exception: 4 gives a temporary error and 5 a
    // permanent one.
    EXPECT_THROW(ftp.send_command("XBUSY"), FtpTempError);
    EXPECT_THROW(ftp.send_command("NOSUCHCOMMAND"), FtpPermError);
    EXPECT_THROW(ftp.rename("missing.bin", "x.bin"), FtpPermError);
    EXPECT_THROW(ftp.delete_file("missing.bin"), FtpPermError);
    // The server would read the text after the line break as a second command, so the client has
    // to refuse the whole string.
    EXPECT_THROW(ftp.send_command("NOOP\r\nDELE x"), FtpError);  // no command smuggling
    // The connection is still usable after failed commands.
    EXPECT_EQ(ftp.send_void_command("NOOP").kind(), '2');
    // The exact text also shows that replies still match their commands. A reply left over from a
    // failure above would be read here in place of this one.
    EXPECT_EQ(ftp.send_void_command("GVER").text, "200 0E0D0203; 0; 0E0D0200; RAM: 4096");
}

TEST_F(FtpClientTest, SilentCommandTimesOut) {
    FtpOptions options = quick_options();
    options.timeout = 300ms;
    FtpClient ftp("127.0.0.1", server->port, TEST_LOGIN, options);
    ftp.connect();
    const auto start = std::chrono::steady_clock::now();
    try {
        ftp.send_command("XSLEEP");
        FAIL();
    } catch (const FtpNetworkError& e) {
        EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos);
    }
    // The limit is ten times the timeout. It leaves room for a slow machine and still fails if the
    // configured timeout is not used.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(FtpClientFailures, ServerThatNeverAnswers) {
    TempDir root("silent");
    PyFtpServer server(root.path(), "silent");
    FtpOptions options = quick_options();
    options.timeout = 200ms;
    // Even two attempts that both wait in full take only 0.4 s, well inside the 3 s allowed below.
    options.retries = 2;
    FtpClient ftp("127.0.0.1", server.port, TEST_LOGIN, options);
    const auto start = std::chrono::steady_clock::now();
    try {
        ftp.connect();
        FAIL();
    } catch (const FtpConnectError& e) {
        EXPECT_NE(describe_error(e).find("timed out"), std::string::npos) << describe_error(e);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(FtpClientFailures, PassiveAddressOfTheReplyIsIgnored) {
    TempDir root("masq");
    root.write("a.bin", "payload");
    // The server names an address nobody listens on in its 227 replies.
    PyFtpServer server(root.path(), "normal", {"--masquerade", "10.255.255.1"});
    FtpClient ftp("127.0.0.1", server.port, TEST_LOGIN, quick_options());
    ftp.connect();
    // The download works only if the client takes just the port from the 227 reply and connects to
    // the host it already talks to.
    EXPECT_EQ(ftp.download_buf_file("a.bin"), "payload");
}

// Every replace keeps the device file's current bytes first; without a backup
// there is no replace.
TEST(DeviceUpload, ReplacedFileIsBackedUpFirstOrNotReplaced) {
    TempDir root("replace");
    root.write("INIT.CID", "original");
    PyFtpServer server(root.path());
    DeviceFtpClient device("127.0.0.1", server.port, TEST_LOGIN, quick_options());
    std::vector<std::pair<std::string, std::string>> kept;
    // The callback receives the path and the present bytes of the file and answers where they were
    // kept. Here it only records them.
    device.set_replaced_file_backup([&](const std::string& path, const std::string& bytes) {
        kept.emplace_back(path, bytes);
        return std::filesystem::path("kept") / path;
    });
    device.upload_buf_file("INIT.CID", "second");
    device.upload_buf_file("NEW.DAT", "fresh");  // nothing to replace, nothing kept
    // The one entry holds "original" and not "second", so the bytes were read before the new ones
    // were written.
    EXPECT_EQ(kept, (std::vector<std::pair<std::string, std::string>>{{"INIT.CID", "original"}}));
    EXPECT_EQ(root.read("INIT.CID"), "second");
    EXPECT_EQ(root.read("NEW.DAT"), "fresh");

    // The return type has to be written out, because a body that only throws would be deduced to
    // return void.
    device.set_replaced_file_backup([](const std::string&, const std::string&) -> std::filesystem::path {
        throw std::runtime_error("disk full");
    });
    try {
        device.upload_buf_file("INIT.CID", "third");
        FAIL() << "uploaded without a backup";
    } catch (const FtpError& e) {
        // The callback's exception arrives as an FtpError that names the file, with the callback's
        // own text at the end of the description.
        EXPECT_EQ(describe_error(e), "Backup of INIT.CID failed, the device file was not replaced: disk full");
    }
    // The file still holds the bytes of the last successful upload, so "third" never reached it.
    EXPECT_EQ(root.read("INIT.CID"), "second");
}

// Pairs a server mode with the direction of the transfer that this mode breaks off.
struct DropCase {
    const char* mode;
    bool upload;
};

class FtpDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(FtpDrop, ServerDyingMidTransferIsAnError) {
    TempDir root("drop");
    // 1048576 bytes plus the four line-end bytes make the transfer long enough to be cut in the
    // middle.
    const std::string payload = binary_payload(1 << 20);
    root.write("big.bin", payload);
    PyFtpServer server(root.path(), GetParam().mode);
    FtpClient ftp("127.0.0.1", server.port, TEST_LOGIN, quick_options());
    ftp.connect();
    // In FTP's stream mode the closing of the data connection also marks the end of a file. A
    // broken transfer can thus look complete, and the client must report an error and not hand
    // back a short file.
    if (GetParam().upload)
        EXPECT_THROW(ftp.upload_buf_file("up.bin", payload), FtpError);
    else
        EXPECT_THROW(ftp.download_buf_file("big.bin"), FtpError);
    EXPECT_EQ(root.read("big.bin"), payload);
}

INSTANTIATE_TEST_SUITE_P(Transfers, FtpDrop,
                         ::testing::Values(DropCase{"drop-retr", false}, DropCase{"drop-stor", true}));

TEST(FtpClientFailures, ClosedPortProbe) {
    TempDir root("probe");
    // Declared outside the inner block, so the number outlives the server and can be probed again
    // once nothing listens on it.
    int port = 0;
    {
        PyFtpServer server(root.path());
        port = server.port;
        EXPECT_TRUE(FtpClient::is_port_open("127.0.0.1", port));
    }
    EXPECT_FALSE(FtpClient::is_port_open("127.0.0.1", port));
    DeviceFtpClient device("127.0.0.1", port, TEST_LOGIN, quick_options());
    try {
        // The device client probes the port before it connects, so the message speaks of a closed
        // port and not of a failed connection.
        device.welcome();
        FAIL();
    } catch (const FtpError& e) {
        EXPECT_EQ(std::string(e.what()), "FTP port " + std::to_string(port) + " on 127.0.0.1 is closed");
    }
}

}  // namespace
}  // namespace kvx
