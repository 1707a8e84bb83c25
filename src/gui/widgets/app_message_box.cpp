/*
 * Shows a box and turns the user's choice into a return value. run() builds the box, hands it to
 * ModalWindowManager and waits in a nested event loop for finished. A button stores its value
 * through finish_with(), while Escape, a close request or an outside click goes straight to
 * close_box() and leaves the default result. Every way out passes through close_box(), which sends
 * finished once. The show and ask helpers choose buttons, default and icon, then convert the
 * QVariant.
 */
#include "widgets/app_message_box.hpp"

#include "theme/icons.hpp"
#include "theme/theme.hpp"
#include "widgets/bordered_panel.hpp"
#include "widgets/fonts.hpp"
#include "widgets/modal_window_manager.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kvx::gui {

namespace {

// The QPointer turns null when the widget is destroyed, so default_parent() cannot return a
// dangling pointer.
QPointer<QWidget>& default_parent_ref() {
    static QPointer<QWidget> parent;
    return parent;
}

// Removes line breaks at both ends only; inner blank lines and spaces stay. "\n\nA\n\nB\n" becomes
// "A\n\nB".
QString strip_blank_lines(const QString& text) {
    QString out = text;
    while (out.startsWith(QLatin1Char('\n')) || out.startsWith(QLatin1Char('\r'))) out.remove(0, 1);
    while (out.endsWith(QLatin1Char('\n')) || out.endsWith(QLatin1Char('\r'))) out.chop(1);
    return out;
}

}  // namespace

void AppMessageBox::set_default_parent(QWidget* parent) { default_parent_ref() = parent; }
QWidget* AppMessageBox::default_parent() { return default_parent_ref(); }

// Estimates from character counts, at 7 px a character and 20 px a line, without measuring the
// font. A 5-character title and a 60-character message with icon and buttons give a width of 420 +
// 80 + 120 = 620, 77 characters per line, two lines, and a height of 50 + 40 + 40 + 60 = 190.
QSize AppMessageBox::compute_size(const QString& title, const QString& message, bool has_icon, bool has_buttons) {
    const QStringList lines = strip_blank_lines(title + QLatin1Char('\n') + message).split(QLatin1Char('\n'));
    qsizetype longest = 0;
    for (const QString& line : lines) longest = std::max(longest, line.size());
    const int width = std::clamp(static_cast<int>(7 * longest + 80 + (has_icon ? 120 : 0)), 380, 720);
    const int per_line = std::max(35, (width - 80) / 7);
    int wrapped = 0;
    // An empty line still counts as one. At the full width of 720, 91 characters fit, so a line of
    // 200 counts as 200 / 91 + 1 = 3.
    for (const QString& line : lines) wrapped += std::max(1, static_cast<int>(line.size() / per_line + 1));
    const int height =
        std::clamp(50 + (title.isEmpty() ? 0 : 40) + 20 * wrapped + (has_buttons ? 60 : 0), 180, 520);
    return {width, height};
}

// Builds and places the box but does not show it; run() leaves that to ModalWindowManager::open().
AppMessageBox::AppMessageBox(QWidget* owner, const QString& title, const QString& message,
                             const std::vector<MessageButton>& buttons, const QVariant& default_result,
                             QSize size, bool close_on_outside_click, const QString& icon)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::Dialog),
      result_(default_result),
      has_buttons_(!buttons.empty()),
      outside_click_(close_on_outside_click) {
    setObjectName(QStringLiteral("app_message_box"));
    const BorderedPanel panel = add_bordered_panel(this);
    QFrame* content = panel.content;
    QVBoxLayout* column = panel.column;
    const auto& c = get_colors();

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    const QString icon_file = resource_file(("png/messagebox/" + icon + ".png").toStdString());
    // A missing picture file is treated like no icon, and the size computed below then reserves no
    // width for it.
    const bool show_icon = !icon.isEmpty() && QFileInfo(icon_file).isFile();
    if (show_icon) {
        auto* label = new QLabel(content);
        label->setPixmap(load_picture_fitting(icon_file, QSize(96, 96)));
        label->setAlignment(Qt::AlignTop);
        body->addWidget(label, 0, Qt::AlignTop);
        icon_label_ = label;
    }
    auto* text_column = new QVBoxLayout;
    text_column->setSpacing(12);
    if (!title.isEmpty()) {
        auto* title_label = new QLabel(title, content);
        title_label->setFont(ui_font(14, true));
        set_style_name(title_label, "MessageBox.TLabel");
        text_column->addWidget(title_label);
    }
    message_view_ = new QTextEdit(content);
    message_view_->setReadOnly(true);
    message_view_->setPlainText(message);
    message_view_->setFont(ui_font(12));
    message_view_->setFrameShape(QFrame::NoFrame);
    // Long paths and other text without spaces break inside the word instead of running past the
    // edge.
    message_view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    message_view_->viewport()->setCursor(Qt::ArrowCursor);
    message_view_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_view_->setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; border: none; }")
                                     .arg(c.at("panel"), c.at("text")));
    text_column->addWidget(message_view_, 1);
    body->addLayout(text_column, 1);
    column->addLayout(body, 1);

    if (has_buttons_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        // Packed from the right edge: the first listed button is the rightmost.
        for (const MessageButton& spec : buttons) {
            auto* button = new QPushButton(spec.label, content);
            set_style_name(button, spec.kind == QLatin1String("danger") ? "Danger.TButton" : "App.TButton");
            button->setStyleSheet(QStringLiteral("padding-left: 14px; padding-right: 14px;"));
            button->setAutoDefault(false);
            // Copied because spec refers into the caller's list, while the click handler lives as
            // long as the button.
            const QVariant value = spec.value;
            connect(button, &QPushButton::clicked, this, [this, value] { finish_with(value); });
            // Kept in the listed order for buttons(), while the row is filled backwards: No, Yes
            // in the list appears as Yes, No from left to right.
            buttons_.push_back(button);
        }
        // Packed from the right edge: the first listed button is the rightmost.
        for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) row->addWidget(*it);
        column->addLayout(row);
    }

    // A default QSize is invalid (-1 by -1) and asks for the computed size; any size without a
    // negative side is used as given.
    const QSize box_size = size.isValid() ? size : compute_size(title, message, show_icon, has_buttons_);
    resize(box_size);
    if (QWidget* top = owner ? owner->window() : nullptr) {
        const QRect g = top->frameGeometry();
        move(g.x() + g.width() / 2 - box_size.width() / 2, g.y() + g.height() / 2 - box_size.height() / 2);
    }
    // Only a box without buttons closes on an outside click; with buttons the flag has no effect.
    // The filter sits on the application because such clicks go to other widgets.
    if (!has_buttons_ && outside_click_) qApp->installEventFilter(this);
}

// The value is stored first because close_box() sends result_ to the listeners.
void AppMessageBox::finish_with(const QVariant& value) {
    result_ = value;
    close_box();
}

// closed_ is set before anything else, so a nested call returns at once and a close event caused
// by the manager passes through closeEvent(). The loop in run() is only told to quit by finished;
// it returns after this function has ended, when the manager's close call is already done.
void AppMessageBox::close_box() {
    if (closed_) return;
    closed_ = true;
    qApp->removeEventFilter(this);
    emit finished(result_);
    ModalWindowManager::close(this);
}

void AppMessageBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close_box();  // keeps the current (default) result
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppMessageBox::closeEvent(QCloseEvent* event) {
    // A close request of the window system keeps the current result.
    if (!closed_) {
        // Refused here so that close_box() sends finished; without that signal run() would keep
        // waiting.
        event->ignore();
        close_box();
        return;
    }
    QWidget::closeEvent(event);
}

bool AppMessageBox::eventFilter(QObject* watched, QEvent* event) {
    // Qt also delivers a press to the native window object; only the delivery to a widget is
    // examined.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Compared in screen coordinates, since the pressed widget may belong to another window.
        if (!frameGeometry().contains(global)) close_box();
    }
    // The press is not consumed, so it still reaches the widget under the pointer.
    return false;
}

QVariant AppMessageBox::run(QWidget* parent, const QString& title, const QString& message,
                            const std::vector<MessageButton>& buttons, const QVariant& default_result, QSize size,
                            bool close_on_outside_click, const QString& icon) {
    QWidget* base = parent ? parent : default_parent();
    QWidget* owner = base ? base->window() : nullptr;
    auto* box = new AppMessageBox(owner, title, message, buttons, default_result, size, close_on_outside_click, icon);
    // Also the answer if the loop ends without finished, as when the application quits.
    QVariant result = default_result;
    QEventLoop loop;
    // The handler writes to locals of this call. Using the loop as context object drops the
    // connection when run() returns, so it cannot touch them afterwards.
    QObject::connect(box, &AppMessageBox::finished, &loop, [&](const QVariant& value) {
        result = value;
        loop.quit();
    });
    ModalWindowManager::open(box, owner);
    loop.exec();
    return result;
}

// Gives "ok" for the button and nullopt when the box was closed otherwise, because the default
// result is a null QVariant. The warning and error variants work the same way.
std::optional<QString> AppMessageBox::showinfo(const QString& t, const QString& m, QWidget* p) {
    const QVariant r = run(p, t, m, {{QStringLiteral("OK"), QStringLiteral("ok"), QStringLiteral("primary")}}, {}, {},
                           true, QStringLiteral("info"));
    return r.isNull() ? std::nullopt : std::optional<QString>(r.toString());
}

std::optional<QString> AppMessageBox::showwarning(const QString& t, const QString& m, QWidget* p) {
    const QVariant r = run(p, t, m, {{QStringLiteral("OK"), QStringLiteral("ok"), QStringLiteral("primary")}}, {}, {},
                           true, QStringLiteral("warning"));
    return r.isNull() ? std::nullopt : std::optional<QString>(r.toString());
}

std::optional<QString> AppMessageBox::showerror(const QString& t, const QString& m, QWidget* p) {
    const QVariant r = run(p, t, m, {{QStringLiteral("OK"), QStringLiteral("ok"), QStringLiteral("primary")}}, {}, {},
                           true, QStringLiteral("error"));
    return r.isNull() ? std::nullopt : std::optional<QString>(r.toString());
}

// The default is false, so Escape and a close request count as No.
bool AppMessageBox::askyesno(const QString& t, const QString& m, QWidget* p) {
    return run(p, t, m,
               {{QStringLiteral("No"), false, QStringLiteral("secondary")},
                {QStringLiteral("Yes"), true, QStringLiteral("primary")}},
               false, {}, true, QStringLiteral("askyesno"))
        .toBool();
}

// Cancel, Escape and a close request all give false; a caller that must tell them apart needs
// run().
bool AppMessageBox::askokcancel(const QString& t, const QString& m, QWidget* p) {
    return run(p, t, m,
               {{QStringLiteral("Cancel"), false, QStringLiteral("secondary")},
                {QStringLiteral("OK"), true, QStringLiteral("primary")}},
               false, {}, true, QStringLiteral("askyesno"))
        .toBool();
}

// Cancel carries a null QVariant, the same as the default, so Cancel and Escape both give nullopt.
// No holds a real false, which is not null and stays distinct.
std::optional<bool> AppMessageBox::askyesnocancel(const QString& t, const QString& m, QWidget* p) {
    const QVariant r = run(p, t, m,
                           {{QStringLiteral("Cancel"), QVariant(), QStringLiteral("secondary")},
                            {QStringLiteral("No"), false, QStringLiteral("secondary")},
                            {QStringLiteral("Yes"), true, QStringLiteral("primary")}},
                           QVariant(), {}, true, QStringLiteral("askyesnocancel"));
    return r.isNull() ? std::nullopt : std::optional<bool>(r.toBool());
}

}  // namespace kvx::gui
