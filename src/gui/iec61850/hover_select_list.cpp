/*
 * Turns a pointer resting on a row into a selection. Mouse moves and leaving the list both go
 * through set_hover_row, which repaints the old and new rows and restarts the one-shot timer. Its
 * timeout makes the row current, scrolls to it and emits hover_selected.
 */
#include "iec61850/hover_select_list.hpp"

#include <QMouseEvent>

#include "theme/theme.hpp"

namespace kvx::gui {

HoverSelectList::HoverSelectList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, Qt reports moves only while a button is held, so a bare hover would go
    // unnoticed.
    setMouseTracking(true);
    timer_.setSingleShot(true);
    timer_.setInterval(HOVER_SELECT_MS);
    connect(&timer_, &QTimer::timeout, this, [this] {
        QListWidgetItem* row = item(hover_row_);
        if (!row) return;
        setCurrentItem(row);
        scrollToItem(row);
        emit hover_selected(hover_row_);
    });
    // Rows going away take the hover with them.
    auto forget = [this] {
        timer_.stop();
        hover_row_ = -1;
    };
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, forget);
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
}

void HoverSelectList::set_hover_row(int row) {
    // Moves within one row must not restart the timer, or a slowly moving pointer would delay the
    // selection again and again.
    if (row == hover_row_) return;
    if (QListWidgetItem* old = item(hover_row_)) {
        old->setBackground(theme_color("panel"));
        old->setForeground(theme_color("text"));
    }
    timer_.stop();
    hover_row_ = row;
    if (QListWidgetItem* now = item(row)) {
        now->setBackground(theme_color("button_hover"));
        timer_.start();
    }
}

void HoverSelectList::mouseMoveEvent(QMouseEvent* event) {
    QListWidget::mouseMoveEvent(event);
    QListWidgetItem* under = itemAt(event->position().toPoint());
    set_hover_row(under ? row(under) : -1);
}

void HoverSelectList::leaveEvent(QEvent* event) {
    QListWidget::leaveEvent(event);
    set_hover_row(-1);
}

}  // namespace kvx::gui
