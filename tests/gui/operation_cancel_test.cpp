// A long operation of the log panel that can be cancelled: its Cancel button
// and what it waits for show below the log while it runs, and a cancelled
// operation is told as cancelled, not as failed.
#include "widgets/log_frame.hpp"

#include "gui_test_support.hpp"

#include <kvx/core/translate.hpp>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTextBlock>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace kvx::gui {
namespace {

/// The log's lines written as errors.
QStringList error_lines(const LogFrame& log) {
    QStringList out;
    // Each line of the log is one text block, and its level is kept as the block's user state.
    // Blank blocks are left out, so an empty list means no error was written.
    for (QTextBlock b = log.text_widget()->document()->begin(); b.isValid(); b = b.next())
        if (b.userState() == static_cast<int>(LogLevel::Error) && !b.text().isEmpty()) out << b.text();
    return out;
}

TEST(OperationCancel, CancelStopsTheWorkerAndIsToldAsCancelled) {
    // The texts expected below are English. The language is global to the process, so the test
    // sets it back at its end.
    kvx::set_language("EN");
    LogFrame log(nullptr, 100);
    log.resize(600, 200);
    log.show();
    // Shared by the worker and the cancel callback, so it lives as long as either of them; atomic
    // because they run on different threads.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<WorkerError> ended;
    bool succeeded = false;
    WaitOptions options;
    options.wait_message = QStringLiteral("Downloading from device 127.0.0.1");
    options.cancel = [stop] { stop->store(true); };
    // These callbacks write to locals of the test, which therefore waits for the end of the
    // operation before it returns.
    options.on_success = [&](std::any) { succeeded = true; };
    options.on_error = [&](const WorkerError& e) { ended = e; };
    // Taken here and copied into the worker, which then reports through it without touching the
    // widget from its own thread.
    const auto sink = log.waiting_for_sink();
    log.run_with_wait(
        [stop, sink]() -> std::any {
            sink(QStringLiteral("Waiting for the reply to RETR INIT.CID from 127.0.0.1:721"));
            while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // An ordinary exception, of the same type as in the next test; that the user asked to
            // cancel is what makes the result cancelled instead of failed.
            throw std::runtime_error("Cancelled by the user");
        },
        std::move(options));

    // Checked without running the event loop first: the bar must be up as soon as run_with_wait
    // returns.
    EXPECT_TRUE(log.cancel_bar()->isVisible());
    // The worker's text needs the event loop to reach the label, so it is polled for up to 2
    // seconds. It is then shown behind the wait message, joined by a colon.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.waiting_for_label()->text().contains("RETR INIT.CID"); }, 2000));
    EXPECT_EQ(log.waiting_for_label()->text(),
              QStringLiteral("Downloading from device 127.0.0.1: Waiting for the reply to RETR INIT.CID from 127.0.0.1:721"));
    // The click runs options.cancel, which sets the flag; the worker sees it at its next 10 ms
    // check and throws.
    log.cancel_button()->click();
    EXPECT_FALSE(log.cancel_button()->isEnabled()) << "one request is enough";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 5000));
    EXPECT_TRUE(ended->cancelled);
    EXPECT_FALSE(succeeded);
    EXPECT_FALSE(log.cancel_bar()->isVisible());
    EXPECT_TRUE(error_lines(log).isEmpty()) << error_lines(log).join('\n').toStdString();
    EXPECT_TRUE(log.text().contains("Downloading from device 127.0.0.1: cancelled (Cancelled by the user)"))
        << log.text().toStdString();
    kvx::set_language("UA");
}

TEST(OperationCancel, OperationsWithoutCancelShowNoBarAndFailuresStayErrors) {
    LogFrame log(nullptr, 100);
    log.show();
    std::optional<WorkerError> ended;
    WaitOptions options;
    options.error_message = QStringLiteral("Failed");
    options.on_error = [&](const WorkerError& e) { ended = e; };
    log.run_with_wait(
        []() -> std::any {
            // Keeps the worker busy while the bar is checked, so a hidden bar cannot be put down
            // to an operation that has already ended.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            throw std::runtime_error("no answer");
        },
        std::move(options));
    EXPECT_FALSE(log.cancel_bar()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 5000));
    EXPECT_FALSE(ended->cancelled);
    // One failure gives exactly one error line, made of error_message, a colon and the exception's
    // text.
    EXPECT_EQ(error_lines(log).size(), 1) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("Failed: no answer"));
}

}  // namespace
}  // namespace kvx::gui
