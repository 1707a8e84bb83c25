/*
 * Exercises the log widget by reading back its plain text and the colour of each line's first
 * characters. Covered are the line limit, level names and colours, recolouring on a theme change,
 * the animated wait line and background work whose outcome returns to the GUI thread. Timers and
 * worker results arrive through the event loop, so the tests must pump events before they look.
 * The theme is global, and tests that compare colours depend on it being light unless they set it.
 */
#include "theme/theme.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/qtr.hpp"

#include "gui_test_support.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>

#include <stdexcept>
#include <thread>

namespace kvx::gui {
namespace {

// Each finished message ends with a newline, so the split yields an empty last entry, which is
// dropped. An empty log gives an empty list.
QStringList lines(const LogFrame& log) {
    QStringList out = log.text().split('\n');
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

// The message of a line, without its time prefix "[YYYY-MM-DD HH:MM:SS] ".
QString message_of(const QString& line) { return line.mid(22); }

// Counts lines from zero. The line must hold text, as the colour is taken from its first fragment.
QColor line_color(const LogFrame& log, int line) {
    const QTextBlock block = log.text_widget()->document()->findBlockByNumber(line);
    return block.begin().fragment().charFormat().foreground().color();
}

TEST(LogFrame, KeepsOnlyTheLastLines) {
    LogFrame log(nullptr, 5);
    for (int i = 0; i < 10; ++i) log.log_info(QString("m%1").arg(i));
    const QStringList l = lines(log);
    // Of ten messages m6 to m9 remain, four and not five: the empty line after the last newline
    // takes up one place of the limit.
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(message_of(l.first()), "m6");
    EXPECT_EQ(message_of(l.last()), "m9");
}

TEST(LogFrame, TimePrefixAndLevelColours) {
    set_theme("light");
    LogFrame log;
    struct Case {
        QString level;
        LogLevel expected;
    };
    // Level names are matched without regard to case or surrounding spaces, and an unknown name
    // such as "trace" falls back to Info.
    const Case cases[] = {{"  warn ", LogLevel::Warn}, {"trace", LogLevel::Info}, {"ERROR", LogLevel::Error},
                          {"success", LogLevel::Success}, {"Debug", LogLevel::Debug}};
    int line = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(parse_log_level(c.level), c.expected) << c.level.toStdString();
        // Logs the raw level name, so the colour check also covers the parsing done inside log().
        // Every case adds one line, which keeps the counter in step.
        log.log("x", c.level);
        EXPECT_EQ(line_color(log, line++), log_level_color(c.expected, false)) << c.level.toStdString();
    }
    EXPECT_TRUE(QRegularExpression(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] x$)").match(lines(log)[0]).hasMatch());
    log.log_info("plain", false);
    EXPECT_EQ(lines(log).last(), "plain");
}

TEST(LogFrame, ThemeChangeRecoloursExistingLines) {
    set_theme("light");
    LogFrame log;
    log.log_error("bad");
    set_theme("dark");
    // The existing line gets its dark colour through this call, made after the theme is switched.
    log.refresh_theme();
    EXPECT_EQ(line_color(log, 0), QColor("#ff7b72"));
    // Puts the global theme back for the tests that expect light colours.
    set_theme("light");
}

TEST(LogFrame, WaitLineAnimatesAndStaysWhenAnotherLineArrives) {
    LogFrame log;
    // The arguments are the text, no time prefix and 20 ms between dots. The first dot is there at
    // once, before any timer tick.
    log.start_wait("Working", false, 20);
    EXPECT_EQ(lines(log).last(), "Working.");
    // Leaves time for about three ticks; the check below asks for just one more dot, so a slow
    // machine does not fail it.
    test::pump(70);
    const QString animated = lines(log).last();
    EXPECT_TRUE(animated.startsWith("Working.."));
    // A new message ends the waiting: the animated line stays with its dots and its Wait colour,
    // and the message gets a line of its own.
    log.log_error("boom", false);
    const QStringList l = lines(log);
    ASSERT_EQ(l.size(), 2);
    EXPECT_TRUE(l[0].startsWith("Working.."));
    EXPECT_EQ(l[1], "boom");
    EXPECT_EQ(line_color(log, 0), log_level_color(LogLevel::Wait, false));
    EXPECT_FALSE(log.is_waiting());
    // No more dots once the line has ended.
    const QString frozen = l[0];
    test::pump(60);
    EXPECT_EQ(lines(log)[0], frozen);
}

TEST(LogFrame, ClearDuringWaitStopsTheAnimation) {
    LogFrame log;
    log.start_wait("Busy", false, 10);
    log.clear();
    // Waits five intervals, so a timer that was still running would have written dots into the
    // empty log.
    test::pump(50);
    EXPECT_TRUE(log.text().isEmpty());
}

TEST(LogFrame, RunWithWaitLogsDoneMessageAndHandsResultToTheGuiThread) {
    LogFrame log;
    std::thread::id worker_thread, callback_thread;
    int result = 0;
    WaitOptions options;
    options.done_message = "Done";
    options.interval = 10;
    // Runs in the GUI thread, so it may set the local result without a lock. The cast must name
    // the type the worker returned, int here, or it throws.
    options.on_success = [&](std::any value) {
        callback_thread = std::this_thread::get_id();
        result = std::any_cast<int>(value);
    };
    log.run_with_wait(
        [&]() -> std::any {
            worker_thread = std::this_thread::get_id();
            return 42;
        },
        options);
    // Pumps for about one second at most and stops once the callback has stored a result other
    // than zero. Without pumping the callback could not run in this thread.
    for (int i = 0; i < 100 && result == 0; ++i) test::pump(10);
    EXPECT_EQ(result, 42);
    EXPECT_NE(worker_thread, std::this_thread::get_id());
    EXPECT_EQ(callback_thread, std::this_thread::get_id());
    const QStringList l = lines(log);
    ASSERT_EQ(l.size(), 2);
    EXPECT_TRUE(message_of(l[0]).startsWith(qtr("Please wait")));
    EXPECT_EQ(message_of(l[1]), "Done");
    EXPECT_EQ(line_color(log, 1), log_level_color(LogLevel::Success, false));
}

// An empty result still counts as success and calls on_success, so a flag is watched instead of a
// value. No done message means no second line, but the waiting has ended all the same.
TEST(LogFrame, RunWithWaitWithoutDoneMessageLeavesTheWaitLineLast) {
    LogFrame log;
    bool done = false;
    WaitOptions options;
    options.wait_message = "Reading";
    options.on_success = [&](std::any) { done = true; };
    log.run_with_wait([]() -> std::any { return {}; }, options);
    for (int i = 0; i < 100 && !done; ++i) test::pump(10);
    ASSERT_TRUE(done);
    const QStringList l = lines(log);
    ASSERT_EQ(l.size(), 1);
    EXPECT_TRUE(message_of(l[0]).startsWith("Reading"));
    EXPECT_FALSE(log.is_waiting());
}

TEST(LogFrame, RunWithWaitReportsTheWorkersError) {
    LogFrame log;
    QString seen;
    WaitOptions options;
    options.on_error = [&](const WorkerError& e) { seen = e.text; };
    // The exception thrown in the worker does not leave its thread; its what() text reaches
    // on_error and the log, where the translated word for error goes before it.
    log.run_with_wait([]() -> std::any { throw std::runtime_error("timeout"); }, options);
    for (int i = 0; i < 100 && seen.isEmpty(); ++i) test::pump(10);
    EXPECT_EQ(seen, "timeout");
    const QStringList l = lines(log);
    EXPECT_EQ(message_of(l.last()), qtr("Error") + ": timeout");
    EXPECT_EQ(line_color(log, l.size() - 1), log_level_color(LogLevel::Error, false));
}

TEST(LogFrame, KeysNeverEditAndCtrlCCopiesEverythingWithoutSelection) {
    LogFrame log;
    log.log_info("first", false);
    log.log_info("second", false);
    const QString before = log.text();
    QTest::keyClicks(log.text_widget(), "abc");
    QTest::keyClick(log.text_widget(), Qt::Key_Backspace);
    QTest::keyClick(log.text_widget(), Qt::Key_Delete);
    // Gives Ctrl+V something to insert, and makes sure that the later clipboard check can pass
    // only if Ctrl+C replaced this text.
    QApplication::clipboard()->setText("pasted");
    QTest::keyClick(log.text_widget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(log.text(), before);
    QTest::keyClick(log.text_widget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), before);
}

}  // namespace
}  // namespace kvx::gui
