/*
 * Watches a widget through an event filter and shows its hint in a separate top-level label.
 * Entering starts a single-shot timer whose timeout opens the label at the latest position; moves
 * carry it along, and leaving, pressing or hiding stops the timer and closes it.
 */
#include "widgets/tool_tip.hpp"

#include "theme/theme.hpp"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

namespace kvx::gui {

namespace {
// A pointer at (100, 200) puts the tip's corner at (114, 218).
constexpr QPoint kOffset(14, 18);
}

ToolTip::ToolTip(QWidget* widget, const QString& text, int delay_ms)
    : QObject(widget), widget_(widget), text_(text) {
    // of() looks for this name among the widget's direct children.
    setObjectName(QStringLiteral("kvx_tooltip"));
    timer_.setSingleShot(true);
    timer_.setInterval(delay_ms);
    connect(&timer_, &QTimer::timeout, this, &ToolTip::show_tip);
    // Without tracking, move events come only while a button is held.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

// The label has no parent widget, so it must be closed here.
ToolTip::~ToolTip() { hide_tip(); }

QWidget* ToolTip::tip_window() const { return tip_.data(); }

ToolTip* ToolTip::of(const QWidget* widget) {
    return widget ? widget->findChild<ToolTip*>(QStringLiteral("kvx_tooltip"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void ToolTip::set_text(const QString& text) {
    text_ = text;
    if (tip_) {
        if (text_.isEmpty()) hide_tip();
        else {
            tip_->setText(text_);
            tip_->adjustSize();
        }
    }
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_) return false;
    switch (event->type()) {
    case QEvent::Enter:
        schedule(static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::MouseMove:
        // Updated while the timer still runs too, so the tip opens where the pointer is by then.
        position_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() + kOffset;
        if (tip_) tip_->move(position_);
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        timer_.stop();
        hide_tip();
        break;
    default:
        break;
    }
    return false;  // the widget's own handling goes on
}

void ToolTip::schedule(const QPoint& global_pointer) {
    position_ = global_pointer + kOffset;
    timer_.start();
}

void ToolTip::show_tip() {
    if (tip_ || text_.isEmpty()) return;
    auto* tip = new QLabel(text_, nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    set_style_name(tip, "Tooltip.TLabel");
    tip->adjustSize();
    tip->move(position_);
    tip->show();
    tip_ = tip;
}

void ToolTip::hide_tip() {
    if (tip_) tip_->close();
    // Deletion after close() is deferred; clearing the pointer now lets show_tip() build a new
    // label at once.
    tip_ = nullptr;
}

}  // namespace kvx::gui
