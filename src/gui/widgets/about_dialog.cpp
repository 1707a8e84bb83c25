/*
 * Builds the window, shows it from the constructor and fades it in with a timer. Escape, Return,
 * Enter and a close request all end in close_dialog(), which hides the window at once and deletes
 * it later. That deletion is what ends the wait in show_modal(), through the destroyed signal. The
 * dialog must therefore be created with new, and its pointer is dead once show_modal() returns.
 */
#include "widgets/about_dialog.hpp"

#include "theme/icons.hpp"
#include "theme/theme.hpp"
#include "widgets/bordered_panel.hpp"
#include "widgets/fonts.hpp"
#include "widgets/qtr.hpp"

#include <kvx/core/constants.hpp>

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kvx::gui {

QString AboutDialog::about_text() {
    return QStringLiteral(
        "Програма VELT Korvex Tool призначена для налаштування протоколів зв'язку IEC 61850 та "
        "IEC 60870-5-104 пристроїв серії VELT.\n\n"
        "Програма не втручається в роботу операційної системи, не змінює системний реєстр і змінні "
        "середовища та не містить шкідливого коду.\n\n"
        "Розробники не несуть відповідальності за будь-які наслідки використання програми.\n\n"
        "2026, команда розробників VELT Korvex Tool");
}

AboutDialog::AboutDialog(QWidget* parent)
    // A popup holds the pointer and the keyboard while it is open, and a click
    // anywhere outside it (in the program or not) closes it.
    : QWidget(parent ? parent->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint) {
    // Set before add_bordered_panel(), which builds its style selector from this name.
    setObjectName(QStringLiteral("about_dialog"));
    // Qt applies modality only when a window is shown, so this has to come before show().
    setWindowModality(Qt::ApplicationModal);
    const BorderedPanel panel = add_bordered_panel(this);
    QFrame* content = panel.content;
    QVBoxLayout* column = panel.column;
    const auto& c = get_colors();
    auto* row = new QHBoxLayout;
    row->setSpacing(22);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    // Without a readable logo the left column holds just the name and version lines.
    const QPixmap logo = load_picture_fitting(resource_file("png/logo.png"), QSize(170, 170));
    if (!logo.isNull()) {
        auto* logo_label = new QLabel(content);
        logo_label->setPixmap(logo);
        logo_label->setAlignment(Qt::AlignCenter);
        left->addWidget(logo_label);
        left->addSpacing(10);
    }
    for (const QString& line : {QStringLiteral("VELT Korvex Tool"),
                                qtr("version") + QLatin1Char(':') + QString::fromUtf8(VER_APP.data(), VER_APP.size())}) {
        auto* label = new QLabel(line, content);
        label->setFont(ui_font(15, true));
        label->setAlignment(Qt::AlignCenter);
        left->addWidget(label);
    }
    left->addStretch(1);
    row->addLayout(left);

    text_ = new QTextEdit(content);
    text_->setReadOnly(true);
    text_->setPlainText(about_text().trimmed());
    text_->setFont(ui_font(10));
    text_->setFrameShape(QFrame::NoFrame);
    text_->viewport()->setCursor(Qt::ArrowCursor);
    text_->setStyleSheet(
        QStringLiteral("QTextEdit { background: %1; color: %2; border: none; }").arg(c.at("panel"), c.at("text")));
    const QFontMetrics fm(text_->font());
    // At an average character width of 6 px this gives 324 px; at 7 px the 378 px are capped to
    // 340.
    text_->setMinimumWidth(std::min(54 * fm.averageCharWidth(), 340));
    row->addWidget(text_, 1);
    column->addLayout(row, 1);

    resize(600, 350);
    // 300 and 175 are half of the 600 by 350 size and must change with it. Without a parent the
    // position is left to the system.
    if (QWidget* top = parentWidget()) {
        const QRect g = top->frameGeometry();
        move(g.x() + g.width() / 2 - 300, g.y() + g.height() / 2 - 175);
    }
    // Fade in: transparent at first, then +0.08 every 12 ms from 10 ms after showing.
    setWindowOpacity(0.0);
    show();
    QTimer::singleShot(10, this, [this] {
        auto* fade = new QTimer(this);
        // The step is added to the current opacity, so 1.0 is reached on the 13th tick, about 156
        // ms after the timer starts. The cap lets the test below stop the timer. Both timers
        // belong to the dialog, so closing it during the fade ends them too.
        connect(fade, &QTimer::timeout, this, [this, fade] {
            const double next = std::min(1.0, windowOpacity() + 0.08);
            setWindowOpacity(next);
            if (next >= 1.0) fade->stop();
        });
        fade->start(12);
    });
    activateWindow();
    // Puts the focus on the dialog itself, not the text view, so that keyPressEvent() gets the
    // keys.
    setFocus();
}

void AboutDialog::show_modal() {
    // After an earlier close_dialog() the deletion waits for the outer event loop, so a nested
    // loop started here might never be told to quit.
    if (closed_) return;
    QEventLoop loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

// May be called again while the deletion is pending; the later calls do nothing. Deletion is
// deferred because the callers are event handlers of this same object.
void AboutDialog::close_dialog() {
    if (closed_) return;
    closed_ = true;
    hide();
    deleteLater();
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        close_dialog();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AboutDialog::closeEvent(QCloseEvent* event) {
    // Ignored so that Qt does not close the window by itself and the deletion in close_dialog() is
    // not skipped.
    event->ignore();
    close_dialog();
}

}  // namespace kvx::gui
