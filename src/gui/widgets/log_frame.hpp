#pragma once
// The read-only, coloured, time-stamped message log. It also runs long operations
// on a worker thread (run_with_wait) with an animated wait line, and hands the
// worker's result or error back on the GUI thread. An operation that can be
// cancelled shows, below the log while it runs, what it waits for and a Cancel
// button.
#include <QFrame>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

#include <any>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

namespace kvx::gui {

class GuiLink;

/// Levels and tags of log lines.
enum class LogLevel { Info, Warn, Error, Debug, Success, Wait };

/// Parses a level text (case and surrounding blanks ignored); unknown texts are INFO.
LogLevel parse_log_level(const QString& level);

/// The text colour of a level (or the WAIT and TIME tags) in the light or dark theme.
QColor log_level_color(LogLevel level, bool dark);

/// The text area: selectable, never editable; Ctrl+C copies the selection or
/// everything.
class LogText : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogText(QWidget* parent = nullptr);
    void copy_selection_or_all();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
signals:
    void clear_requested();
};

/// The failure of a worker: its text and the exception itself.
struct WorkerError {
    QString text;
    std::exception_ptr exception;
    /// The worker ended with an error after Cancel was pressed.
    bool cancelled = false;
};

struct WaitOptions {
    QString wait_message;   ///< empty: the translated "Please wait"
    QString done_message;   ///< logged as SUCCESS when given
    QString error_message;  ///< empty: the translated "Error"
    int interval = 400;
    std::function<void(std::any)> on_success;
    std::function<void(const WorkerError&)> on_error;
    /// When set, a Cancel button shows below the log while the worker runs;
    /// pressing it calls `cancel` once, which asks the worker to stop (it must
    /// not wait). A worker that then ends with an error is logged as cancelled,
    /// not as failed.
    std::function<void()> cancel;
};

class LogFrame : public QFrame {
    Q_OBJECT
public:
    explicit LogFrame(QWidget* parent = nullptr, int max_lines = 100, const QFont* font = nullptr);
    ~LogFrame() override;

    void log(const QString& message, const QString& level = QStringLiteral("INFO"), bool add_time = true);
    void log_info(const QString& message, bool add_time = true);
    void log_warn(const QString& message, bool add_time = true);
    void log_error(const QString& message, bool add_time = true);
    void log_success(const QString& message, bool add_time = true);

    void start_wait(const QString& message = {}, bool add_time = true, int interval = 400);
    void stop_wait();
    bool is_waiting() const { return waiting_; }

    /// Where the running operation tells what it waits for now ("Waiting for
    /// the reply to RETR INIT.CID from 127.0.0.1:721"), shown beside its
    /// Cancel button. The function may be called from any thread, also after
    /// the log is gone (it then does nothing).
    std::function<void(const QString&)> waiting_for_sink();
    /// The bar below the log with what the operation waits for and Cancel.
    QWidget* cancel_bar() const { return cancel_bar_; }
    QLabel* waiting_for_label() const { return waiting_for_; }
    QPushButton* cancel_button() const { return cancel_button_; }

    /// Starts `worker` on a background thread with a wait line; the result or the
    /// error comes back on the GUI thread.
    void run_with_wait(std::function<std::any()> worker, WaitOptions options = {});

    void clear();
    void copy_selection_or_all();

    int max_lines() const { return max_lines_; }
    LogText* text_widget() const { return text_; }
    QToolButton* clear_button() const { return clear_button_; }
    /// The whole text as shown.
    QString text() const;

public slots:
    void refresh_theme();

private:
    void append(const QString& text, LogLevel level);
    void end_wait();
    void animation_step();
    void trim();
    void scroll_to_end();
    /// Shows the Cancel bar for an operation with `cancel`, hides it without.
    void show_cancel_bar(const QString& wait_message, std::function<void()> cancel);
    QTextCharFormat format_for(LogLevel level) const;

    int max_lines_;
    LogText* text_;
    QToolButton* clear_button_;
    // Wait-line animation.
    bool waiting_ = false;
    QString wait_text_;
    int wait_dots_ = 0;
    int wait_prefix_len_ = 0;
    QTimer wait_timer_;
    std::shared_ptr<GuiLink> link_;
    // The running operation's Cancel bar.
    QWidget* cancel_bar_ = nullptr;
    QLabel* waiting_for_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QString bar_message_;
    std::function<void()> cancel_;
    bool cancel_requested_ = false;
};

}  // namespace kvx::gui
