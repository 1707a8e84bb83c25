// The update flows of the main window against the local HTTPS update server:
// the manual check with its question answered by a click, the installation
// hand-over through the injected launcher, the automatic check's log lines and
// the report of the last installation.
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "app/shell_parts.hpp"
#include "app/update_flows.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/modal_window_manager.hpp"

#include "gui_test_support.hpp"
#include "https_test_server.hpp"

#include <kvx/core/translate.hpp>
#include <kvx/packages/sha256.hpp>
#include <kvx/testing/temp_dir.hpp>
#include <kvx/update/update_status.hpp>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <memory>

namespace kvx::gui {
namespace {

using kvx::test::HttpsTestServer;
using kvx::test::manifest_json;

// One constant serves as the download body and as the input of the checksum, so a manifest made
// with sha256_bytes(UPDATER) matches what serve() puts on the server.
const std::string UPDATER = "#!/bin/sh\nexit 0\n";

// Records one call of the injected launcher, so a test can check program and arguments while no
// process is started.
struct Launch {
    std::filesystem::path program;
    std::vector<std::string> args;
};

// One server lives for the whole suite, so what a test puts there is still present in the next
// one. The tests therefore work under base folders of their own, such as "newer/" or "auto-same/".
// The window, the settings and the program folder are new for each test.
struct UpdateFlowsTest : ::testing::Test {
    static void SetUpTestSuite() { server = std::make_unique<HttpsTestServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    static inline std::unique_ptr<HttpsTestServer> server;

    AppSettings settings;
    std::unique_ptr<AppWindow> master;
    MainFrame* frame = nullptr;
    kvx::testing::TempDir app_dir{"update_gui"};
    std::vector<Launch> launches;
    int ended = 0;
    // Text of the last box answered. It keeps its value until another box is answered or a test
    // clears it.
    QString question;

    void SetUp() override {
        test::use_source_resources();
        // Set before the window is built, because the tests compare English texts. TearDown
        // switches the global language back to "UA".
        kvx::set_language("EN");
        master = std::make_unique<AppWindow>();
        master->resize(1300, 850);
        frame = new MainFrame(master.get(), settings, [] {}, false);
        master->show();
    }
    void TearDown() override {
        // The injected functions capture this fixture and use app_dir, launches and ended. Those
        // members are declared after master and would be destroyed before it, so the window is
        // taken down here, while they still exist.
        master.reset();
        kvx::set_language("UA");
    }

    /// Points the flows at base folder `base` of the test server.
    UpdateFlows& flows(const std::string& base) {
        // This is the window's own object, so a second call redirects the same flows to another
        // folder instead of creating new ones.
        UpdateFlows& f = *frame->shell->updates;
        // The base is captured by value, since the stored function is used after this call has
        // returned.
        f.environment.options = [base] { return server->options(base); };
        f.environment.app_dir = [this] { return app_dir.path(); };
        f.environment.launch = [this](const std::filesystem::path& p, const std::vector<std::string>& a) {
            launches.push_back({p, a});
        };
        // Counting replaces ending the program; the test process has to go on to its checks.
        f.environment.end_program = [this] { ++ended; };
        return f;
    }
    // The sum is taken as given and not computed from the body, which lets a test announce a
    // checksum that the download does not have. The same holds for the app name, whose default is
    // the one the flows accept.
    static void serve(const std::string& base, const std::string& version, const std::string& sum,
                      const std::string& app = "VELT_KVX") {
        server->put(base + "manifest.json", manifest_json(app, version, "updater.exe", sum, "Faster upload"));
        server->put(base + "updater.exe", UPDATER);
    }
    /// Clicks `answer` ("Yes" or "No") on the next message box and keeps its text.
    void answer(const QString& label) {
        // Call this before the step that opens the box. The timer looks every 20 ms from inside
        // the event loop, so it can also act while a modal box holds up the code that opened it.
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [this, timer, label] {
            auto* box = qobject_cast<AppMessageBox*>(ModalWindowManager::top());
            // The cast gives null both when no modal window is open and when the top one is of
            // another type; the next tick then tries again.
            if (!box) return;
            // Stopped before the click, so that events handled during the click cannot answer
            // twice. Since this code runs inside the timer's own signal, the timer is deleted
            // later and not at once.
            timer->stop();
            timer->deleteLater();
            // Read before the click, because the click may close the box.
            question = box->message_view()->toPlainText();
            for (QPushButton* b : box->buttons())
                if (b->text() == label) QTest::mouseClick(b, Qt::LeftButton);
        });
        timer->start();
    }
    QString log() const { return frame->log_frame->text(); }
    /// Lets the flow run until the log shows `text` (or five seconds pass).
    bool wait_for_log(const QString& text) {
        // At most 250 rounds of 20 ms, which is the five seconds. The log is looked at before each
        // round, so a text already there returns without waiting, and once more at the end for the
        // last round.
        for (int i = 0; i < 250 && !log().contains(text); ++i) test::pump(20);
        return log().contains(text);
    }
    /// The clicked menu command of Service, "Check for updates".
    void check_for_updates() { frame->shell->run("on_check_updates"); }
};

TEST_F(UpdateFlowsTest, NewerVersionIsOfferedDownloadedVerifiedAndHandedOver) {
    serve("newer/", "2.0.11", sha256_bytes(UPDATER));
    flows("newer/");
    answer("Yes");
    check_for_updates();
    ASSERT_TRUE(wait_for_log("Starting updater for version 2.0.11"));
    // The awaited line announces the start and does not prove that the launcher has been called,
    // so what follows it gets another 50 ms.
    test::pump(50);
    EXPECT_TRUE(question.startsWith("New VELT KVX version is available.\n\nCurrent version: 2.0.10\nServer version: 2.0.11"))
        << question.toStdString();
    EXPECT_TRUE(question.contains("Changes:\nFaster upload"));
    EXPECT_TRUE(question.endsWith("Install update now?"));
    for (const char* line : {"Checking updates...", "Current version: 2.0.10, Server version: 2.0.11",
                             "Update available to version 2.0.11", "Checking updater.exe..."})
        EXPECT_TRUE(log().contains(line)) << line;
    // An ASSERT, since the next lines index launches[0].
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, app_dir.path() / "updater.exe");
    EXPECT_EQ(launches[0].args[1], server->url("newer/manifest.json"));
    EXPECT_EQ(launches[0].args[5], "VELT_KVX.exe");
    EXPECT_EQ(launches[0].args[7], std::to_string(QCoreApplication::applicationPid()));
    EXPECT_EQ(ended, 1);
}

TEST_F(UpdateFlowsTest, SameOrOlderVersionOffersReinstallAndNoCancels) {
    // "2.0.9" is older than "2.0.10" only when the parts are compared as numbers; as text, '9'
    // sorts after '1' and it would pass for newer. Both versions must lead to the same question
    // and the same log line.
    for (const char* version : {"2.0.10", "2.0.9"}) {
        SCOPED_TRACE(version);
        // Without this, the second pass would find the cancel line of the first and stop waiting
        // too early.
        frame->log_frame->clear();
        serve("same/", version, sha256_bytes(UPDATER));
        flows("same/");
        answer("No");
        check_for_updates();
        ASSERT_TRUE(wait_for_log("User cancelled update installation"));
        EXPECT_TRUE(log().contains("Server version matches current version: 2.0.10"));
        EXPECT_TRUE(question.startsWith("Same version is available on server.")) << question.toStdString();
        EXPECT_TRUE(question.contains("Reinstall current version?"));
        EXPECT_FALSE(question.contains("Install update now?"));
    }
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(app_dir.names().empty());
}

TEST_F(UpdateFlowsTest, FailuresAreLoggedAndNothingIsStarted) {
    struct Case {
        std::string base;
        std::string version;
        std::string sum;
        std::string app;
        // Tells whether the question comes before the failure. A wrong checksum shows only after
        // "Yes" has started the download, while a foreign app name or a missing manifest ends the
        // check without a question.
        bool asks;
        QString line;
    };
    // The wrong sum is 64 zeros, so it has the length of a SHA256 in hex and fails by its value.
    // An empty version means that nothing is served, which gives the 404.
    const Case cases[] = {
        {"wrong-sum/", "2.0.11", std::string(64, '0'), "VELT_KVX", true,
         "Update check error: updater.exe SHA256 mismatch"},
        {"other-app/", "2.0.11", sha256_bytes(UPDATER), "OTHER", false,
         "Update check error: Manifest app mismatch: local=VELT_KVX, remote=OTHER"},
        {"missing/", "", "", "", false, "Update server is unavailable: HTTP 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        if (!c.version.empty()) serve(c.base, c.version, c.sum, c.app);
        flows(c.base);
        // Cleared so that an empty text afterwards means no box was answered in this case.
        question.clear();
        if (c.asks) answer("Yes");
        check_for_updates();
        ASSERT_TRUE(wait_for_log(c.line));
        EXPECT_EQ(!question.isEmpty(), c.asks);
    }
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(ended, 0);
    // Covers the wrong checksum too: the rejected download must not stay in the program folder.
    EXPECT_TRUE(app_dir.names().empty());
}

TEST_F(UpdateFlowsTest, AutomaticCheckOnlyWritesToTheLog) {
    serve("auto-newer/", "2.0.11", sha256_bytes(UPDATER));
    flows("auto-newer/").start_auto_update_check();
    ASSERT_TRUE(wait_for_log("Menu: Service → Check updates"));
    EXPECT_TRUE(log().contains("Automatic update available: 2.0.10 → 2.0.11"));
    EXPECT_TRUE(log().contains("Update description: Faster upload"));

    serve("auto-other/", "2.0.11", sha256_bytes(UPDATER), "OTHER");
    flows("auto-other/").start_auto_update_check();
    EXPECT_TRUE(wait_for_log("Automatic update check failed: Manifest app mismatch: local=VELT_KVX, remote=OTHER"));

    // An unreachable server and an equal version leave no line.
    frame->log_frame->clear();
    // The server offers exactly the running version here, and "auto-missing/" below has no
    // manifest at all.
    serve("auto-same/", "2.0.10", sha256_bytes(UPDATER));
    flows("auto-same/").start_auto_update_check();
    flows("auto-missing/").start_auto_update_check();
    // A missing line cannot be waited for, so both checks get a fixed 1.5 seconds to write
    // something wrong.
    test::pump(1500);
    // Start-up's own lines (the template packages) may be there, no line of the check.
    EXPECT_FALSE(log().contains("Automatic update")) << log().toStdString();
    EXPECT_FALSE(log().contains("Update description")) << log().toStdString();
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(app_dir.names().empty());
}

TEST_F(UpdateFlowsTest, LastInstallationIsReportedOnceAndItsFilesRemoved) {
    UpdateFlows& f = flows("unused/");
    app_dir.write(UPDATE_STATUS_FILE, R"({"success": false, "version": "2.0.11", "error": "VELT_KVX.exe is locked"})");
    // Stands for the updater left behind by the failed installation; it has to disappear together
    // with the status file.
    app_dir.write("updater.exe", UPDATER);
    f.check_update_status();
    EXPECT_TRUE(log().contains("Failed to install update: VELT_KVX.exe is locked"));
    EXPECT_TRUE(log().contains("For another attempt open Service → Check updates"));
    EXPECT_TRUE(app_dir.names().empty());

    app_dir.write(UPDATE_STATUS_FILE, R"({"success": true, "version": "2.0.11", "error": ""})");
    f.check_update_status();
    EXPECT_TRUE(log().contains("Program successfully updated to version 2.0.11"));

    frame->log_frame->clear();
    // Unreadable JSON is dropped without a log line, yet the file is still removed. The second
    // call then finds no file and must stay silent as well.
    app_dir.write(UPDATE_STATUS_FILE, "{broken");
    f.check_update_status();
    f.check_update_status();
    EXPECT_EQ(log().trimmed(), QString());
    EXPECT_TRUE(app_dir.names().empty());
}

}  // namespace
}  // namespace kvx::gui
