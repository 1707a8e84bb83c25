/*
 * Keeps a coloured log in one text widget and runs long work beside it. Text enters through
 * append(), which stores the level in each block so that refresh_theme() can recolour it. At most
 * one wait line is open and it is the last line, so log() and start_wait() close it with
 * end_wait() before they add text. run_with_wait() calls the worker on a detached thread and posts
 * the outcome through the GuiLink, so logging, the Cancel bar and the callbacks are handled on the
 * GUI thread.
 */
#include "widgets/log_frame.hpp"

#include "custommenu/custom_menu_bar.hpp"
#include "theme/icons.hpp"
#include "theme/theme.hpp"
#include "widgets/fonts.hpp"
#include "widgets/gui_thread.hpp"
#include "widgets/qtr.hpp"
#include "widgets/tool_tip.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <thread>

namespace kvx::gui {

// "WAIT" is not recognised and gives Info; the Wait level is set by the wait-line methods
// themselves.
LogLevel parse_log_level(const QString& level) {
    const QString l = level.trimmed().toUpper();
    if (l == QLatin1String("WARN")) return LogLevel::Warn;
    if (l == QLatin1String("ERROR")) return LogLevel::Error;
    if (l == QLatin1String("DEBUG")) return LogLevel::Debug;
    if (l == QLatin1String("SUCCESS")) return LogLevel::Success;
    return LogLevel::Info;
}

QColor log_level_color(LogLevel level, bool dark) {
    switch (level) {
    case LogLevel::Warn: return QColor(dark ? "#e3b341" : "#b45309");
    case LogLevel::Error: return QColor(dark ? "#ff7b72" : "#dc2626");
    case LogLevel::Debug: return QColor(dark ? "#79c0ff" : "#0369a1");
    case LogLevel::Success: return QColor(dark ? "#56d364" : "#15803d");
    case LogLevel::Wait: return QColor(dark ? "#d2a8ff" : "#7c3aed");
    case LogLevel::Info: break;
    }
    return QColor(dark ? "#e6edf3" : "#111827");
}

namespace {

QString time_prefix() {
    return QLatin1Char('[') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral("] ");
}

// The log follows the dark colours when the theme's background is the dark one.
bool log_is_dark() { return get_colors().at("bg") == QLatin1String("#0f1117"); }

}  // namespace

// ---- LogText ---------------------------------------------------------------

LogText::LogText(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Must follow setReadOnly(), which sets interaction flags of its own. The keyboard flag lets
    // the navigation keys move and extend a selection.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without this the undo stack would grow with each logged line and each step of the wait
    // animation.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFrameShape(QFrame::NoFrame);
    // Its right-click menu (Copy, Clear all) replaces the edit fields' one.
    setProperty("own_context_menu", true);
}

void LogText::copy_selection_or_all() {
    const QTextCursor cursor = textCursor();
    // The selection goes through a fragment because QTextCursor::selectedText() would give Unicode
    // paragraph separators instead of newlines.
    QApplication::clipboard()->setText(cursor.hasSelection() ? cursor.selection().toPlainText()
                                                             : document()->toPlainText());
}

void LogText::keyPressEvent(QKeyEvent* event) {
    // The second test also takes combinations the standard shortcut does not match, such as
    // Ctrl+Shift+C.
    if (event->matches(QKeySequence::Copy) ||
        ((event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && event->key() == Qt::Key_C)) {
        copy_selection_or_all();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
        QPlainTextEdit::keyPressEvent(event);
        return;
    default:
        event->accept();  // every other key is swallowed: the log is never edited
    }
}

void LogText::contextMenuEvent(QContextMenuEvent* event) {
    // The popup is the menu bar's own; without a menu bar nothing opens.
    event->accept();
    auto* bar = window()->findChild<CustomMenuBar*>();
    if (!bar) return;
    MenuItem copy;
    copy.text = qtr("Copy");
    copy.accelerator = QStringLiteral("Ctrl+C");
    // The commands hold a QPointer, so choosing an item after the log has been destroyed does
    // nothing.
    copy.command = [self = QPointer<LogText>(this)] {
        if (self) self->copy_selection_or_all();
    };
    MenuItem clear_all;
    clear_all.text = qtr("Clear all");
    clear_all.command = [self = QPointer<LogText>(this)] {
        if (self) emit self->clear_requested();
    };
    bar->open_items_popup_at_position(event->globalPos(), {copy, clear_all});
}

// ---- LogFrame --------------------------------------------------------------

LogFrame::LogFrame(QWidget* parent, int max_lines, const QFont* font)
    : QFrame(parent), max_lines_(max_lines), text_(new LogText), clear_button_(new QToolButton),
      link_(std::make_shared<GuiLink>(this)) {
    set_style_name(this, "Panel.TFrame");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto* inner = new QFrame(this);
    inner->setMinimumHeight(4);
    // The ignored height keeps the text's size hint from pushing the surrounding layout; the log
    // takes whatever height is left, down to the minimum of 4.
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    outer->addWidget(inner);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    clear_button_->setProperty("icon_name", QStringLiteral("clear_log"));
    clear_button_->setProperty("tooltip_key", QStringLiteral("Clear log"));
    clear_button_->setIconSize(QSize(18, 18));
    clear_button_->setAutoRaise(true);
    new ToolTip(clear_button_, qtr("Clear log"));
    connect(clear_button_, &QToolButton::clicked, this, &LogFrame::clear);
    row->addWidget(clear_button_, 0, Qt::AlignTop);

    // The font pointer is read only here, so the caller's font need not outlive the constructor.
    text_->setFont(font ? *font : mono_font(10));
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(text_, &LogText::clear_requested, this, &LogFrame::clear);
    row->addWidget(text_, 1);

    // Below the log while an operation that can be cancelled runs.
    cancel_bar_ = new QFrame(this);
    cancel_bar_->setObjectName(QStringLiteral("cancel_bar"));
    auto* bar = new QHBoxLayout(cancel_bar_);
    bar->setContentsMargins(22, 0, 0, 0);
    bar->setSpacing(8);
    waiting_for_ = new QLabel(cancel_bar_);
    waiting_for_->setObjectName(QStringLiteral("waiting_for"));
    // The ignored width lets a long text be cut off instead of widening the window;
    // waiting_for_sink() puts the full text in the tooltip.
    waiting_for_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(waiting_for_, 1);
    cancel_button_ = new QPushButton(qtr("Cancel"), cancel_bar_);
    cancel_button_->setObjectName(QStringLiteral("cancel_operation"));
    cancel_button_->setProperty("lang_key", QStringLiteral("Cancel"));
    // Keeps Enter in a surrounding dialog from pressing Cancel by accident.
    cancel_button_->setAutoDefault(false);
    connect(cancel_button_, &QPushButton::clicked, this, [this] {
        if (!cancel_ || cancel_requested_) return;
        // Set before cancel_() is called: it stops further clicks, keeps late progress texts from
        // replacing "cancelling...", and tells the end of the operation that a failure was asked
        // for.
        cancel_requested_ = true;
        cancel_button_->setEnabled(false);
        waiting_for_->setText(bar_message_ + QStringLiteral(": ") + qtr("cancelling") + QStringLiteral("..."));
        cancel_();
    });
    cancel_bar_->hide();
    outer->addWidget(cancel_bar_);

    wait_timer_.setInterval(400);
    connect(&wait_timer_, &QTimer::timeout, this, &LogFrame::animation_step);
    refresh_theme();
}

// Worker threads are not joined and may outlive the frame. detach() waits for a post() in
// progress, and posts made afterwards are dropped.
LogFrame::~LogFrame() { link_->detach(); }

QTextCharFormat LogFrame::format_for(LogLevel level) const {
    QTextCharFormat fmt;
    fmt.setForeground(log_level_color(level, log_is_dark()));
    return fmt;
}

QString LogFrame::text() const { return text_->document()->toPlainText(); }

void LogFrame::append(const QString& text, LogLevel level) {
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::End);
    // The cursor stands in the last block, normally the empty one left by the previous newline.
    // Appending "a\nb\n" at block 5 marks blocks 5, 6 and the new empty 7; the next append then
    // marks 7 again with its own level.
    const int first_block = cursor.blockNumber();
    cursor.insertText(text, format_for(level));
    // Remember the level on every block of the line so a theme change can recolour it.
    for (QTextBlock b = text_->document()->findBlockByNumber(first_block); b.isValid(); b = b.next())
        b.setUserState(static_cast<int>(level));
}

void LogFrame::trim() {
    QTextDocument* doc = text_->document();
    const int n = doc->blockCount();
    if (n <= max_lines_) return;
    QTextCursor cursor(doc);
    // Selects from the start of the document to the first block that stays, newlines included.
    // With 101 blocks and a limit of 100, block 0 goes. The empty block after the final newline
    // counts too, so a limit of 100 leaves 99 finished lines.
    cursor.setPosition(doc->findBlockByNumber(n - max_lines_).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void LogFrame::scroll_to_end() {
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

void LogFrame::log(const QString& message, const QString& level, bool add_time) {
    end_wait();
    const LogLevel lvl = parse_log_level(level);
    // The closing newline opens the empty block where the next text starts. A message of several
    // lines gets one time prefix, on its first line.
    append((add_time ? time_prefix() : QString()) + message + QLatin1Char('\n'), lvl);
    trim();
    scroll_to_end();
}

void LogFrame::log_info(const QString& m, bool t) { log(m, QStringLiteral("INFO"), t); }
void LogFrame::log_warn(const QString& m, bool t) { log(m, QStringLiteral("WARN"), t); }
void LogFrame::log_error(const QString& m, bool t) { log(m, QStringLiteral("ERROR"), t); }
void LogFrame::log_success(const QString& m, bool t) { log(m, QStringLiteral("SUCCESS"), t); }

void LogFrame::start_wait(const QString& message, bool add_time, int interval) {
    end_wait();
    waiting_ = true;
    wait_text_ = message.isEmpty() ? qtr("Please wait") : message;
    wait_dots_ = 0;
    const QString prefix = add_time ? time_prefix() : QString();
    // The prefix is 1 + 19 + 2 = 22 characters with the time, or 0 without. animation_step()
    // rewrites only what follows it, so the start time stays on the line. This offset is counted
    // from the last block, so the message has to be a single line.
    wait_prefix_len_ = static_cast<int>(prefix.size());
    append(prefix + wait_text_, LogLevel::Wait);
    trim();
    scroll_to_end();
    wait_timer_.setInterval(interval);
    // Draws the first dot at once instead of after the first interval.
    animation_step();
    wait_timer_.start();
}

void LogFrame::animation_step() {
    if (!waiting_) return;
    // Runs through 1 to 15 dots, then none, then 1 again: 16 steps, or 6.4 seconds at 400 ms.
    wait_dots_ = (wait_dots_ + 1) % 16;
    // The wait line is always the last line: every other insertion ends it first.
    QTextDocument* doc = text_->document();
    QTextCursor cursor(doc);
    // Looked up through the last block each time, because trim() removes text at the top and would
    // make a stored position wrong. The old text and dots are selected and replaced as a whole.
    cursor.setPosition(doc->lastBlock().position() + wait_prefix_len_);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.insertText(wait_text_ + QString(wait_dots_, QLatin1Char('.')), format_for(LogLevel::Wait));
    scroll_to_end();
}

void LogFrame::end_wait() {
    if (!waiting_) return;
    // Only an open wait line gets the newline, so repeated calls add no blank lines. The newline
    // closes the line with the dots it had, and the next text starts in a block of its own.
    waiting_ = false;
    wait_timer_.stop();
    append(QStringLiteral("\n"), LogLevel::Wait);
    trim();
    scroll_to_end();
}

void LogFrame::stop_wait() { end_wait(); }

void LogFrame::clear() {
    // No closing newline is needed, as the wait line goes with the rest of the text. A running
    // worker is not stopped: its Cancel bar stays and its outcome is still logged.
    waiting_ = false;
    wait_timer_.stop();
    text_->clear();
}

void LogFrame::copy_selection_or_all() { text_->copy_selection_or_all(); }

void LogFrame::show_cancel_bar(const QString& wait_message, std::function<void()> cancel) {
    // Replaces all state of the previous operation. An empty function also makes progress texts
    // that arrive later be ignored, since waiting_for_sink() checks cancel_ first.
    cancel_ = std::move(cancel);
    cancel_requested_ = false;
    bar_message_ = wait_message;
    waiting_for_->setText(wait_message);
    waiting_for_->setToolTip({});
    cancel_button_->setText(qtr("Cancel"));
    cancel_button_->setEnabled(true);
    cancel_bar_->setVisible(static_cast<bool>(cancel_));
}

std::function<void(const QString&)> LogFrame::waiting_for_sink() {
    // The returned function shares ownership of the link, so it stays callable after the frame is
    // gone; the raw pointer is used only inside the posted call.
    return [link = link_, self = this](const QString& text) {
        // Runs only while the log lives.
        link->post([self, text] {
            // Drops a text that was queued before the operation ended or before Cancel was pressed
            // but runs after it.
            if (!self->cancel_ || self->cancel_requested_) return;
            self->waiting_for_->setText(self->bar_message_ + QStringLiteral(": ") + text);
            self->waiting_for_->setToolTip(text);
        });
    };
}

void LogFrame::run_with_wait(std::function<std::any()> worker, WaitOptions options) {
    start_wait(options.wait_message, true, options.interval);
    const bool cancellable = static_cast<bool>(options.cancel);
    // Uses wait_text_, where start_wait() has already filled in the default message. The cancel
    // function is copied here, before the options are moved away below.
    if (cancellable) show_cancel_bar(wait_text_, options.cancel);
    auto link = link_;
    auto shared = std::make_shared<WaitOptions>(std::move(options));
    // The bar belongs to this operation until it ends.
    const auto end_bar = [self = this, cancellable] {
        // Read before show_cancel_bar() resets the flag; in the other order a cancelled operation
        // would look like a failed one. An operation without a cancel function leaves the bar
        // alone.
        const bool requested = cancellable && self->cancel_requested_;
        if (cancellable) self->show_cancel_bar({}, {});
        return requested;
    };
    std::thread([worker = std::move(worker), link, shared, self = this, end_bar] {
        try {
            // Held by shared pointer so that copying the posted call does not copy the result,
            // which is moved out to on_success at the end.
            auto result = std::make_shared<std::any>(worker());
            link->post([self, shared, result, end_bar] {
                // The return value is ignored: a worker that finishes in spite of Cancel counts as
                // a success. log_success() closes the wait line through log(), so stop_wait() is
                // needed only when there is no message.
                end_bar();
                if (!shared->done_message.isEmpty()) self->log_success(shared->done_message);
                else self->stop_wait();
                if (shared->on_success) shared->on_success(std::move(*result));
            });
        } catch (...) {
            // Keeps the exception itself for on_error; the inner rethrow only reads its text.
            // Anything not derived from std::exception stays "unknown error".
            WorkerError error{QStringLiteral("unknown error"), std::current_exception()};
            try {
                throw;
            } catch (const std::exception& e) {
                error.text = QString::fromUtf8(e.what());
            } catch (...) {
            }
            link->post([self, shared, error, end_bar]() mutable {
                // Decided here on the GUI thread, where the Cancel button sets the flag, so the
                // worker thread never reads it.
                error.cancelled = end_bar();
                if (error.cancelled) {
                    // What the user asked for, not a failure.
                    self->log_warn((shared->wait_message.isEmpty() ? qtr("Please wait") : shared->wait_message) + QStringLiteral(": ") + qtr("cancelled") +
                                   QStringLiteral(" (") + error.text + QLatin1Char(')'));
                } else {
                    const QString head = shared->error_message.isEmpty() ? qtr("Error") : shared->error_message;
                    self->log_error(head + QStringLiteral(": ") + error.text);
                }
                // Called for a cancelled operation too; the callback tells the cases apart by
                // error.cancelled.
                if (shared->on_error) shared->on_error(error);
            });
        }
    }).detach();
}

void LogFrame::refresh_theme() {
    const auto& c = get_colors();
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " selection-background-color: %4; selection-color: #ffffff; }")
                             .arg(c.at("log_bg"), c.at("text"), c.at("border"), c.at("primary")));
    // Recolour every line by the level it was written with.
    QTextDocument* doc = text_->document();
    QTextCursor cursor(doc);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // A block's length counts its separator, so 1 means an empty line with nothing to colour.
        if (b.length() <= 1) continue;
        const int state = b.userState();
        // Qt gives -1 for a block whose state was never set; such text is coloured as Info.
        const LogLevel level = state < 0 ? LogLevel::Info : static_cast<LogLevel>(state);
        cursor.setPosition(b.position());
        // Leaves the separator out: for "abc" the length is 4 and three characters are selected.
        cursor.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format_for(level));
    }
    const auto icons = load_icons({"clear_log"}, 18, 18);
    // Without the icon the button shows a plain "x", so it can still be recognised.
    if (auto it = icons.find("clear_log"); it != icons.end()) clear_button_->setIcon(QIcon(it->second));
    else clear_button_->setText(QStringLiteral("x"));
}

}  // namespace kvx::gui
