/*
 * Stacks menu rows and separator lines in a frameless window that takes its size from its
 * contents. Rows are remembered in insertion order for lookup by text, while separators are only
 * laid out and have their pointer entry passed on as a signal. The frame is what remains visible
 * of the painted background around the rows.
 */
#include "custommenu/menu_popup.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "custommenu/menu_row.hpp"

namespace kvx::gui {

MenuPopup::MenuPopup(QWidget* owner, MenuPalette palette)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), palette_(std::move(palette)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing deletes the popup together with its child rows, so pointers obtained from add_item()
    // or rows() must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    // Keeps the rows off the outermost pixel, where paintEvent draws the border; without this
    // margin they would cover it.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

MenuRow* MenuPopup::add_item(const MenuItem& item) {
    if (item.kind == MenuItemKind::Separator) {
        auto* line = new MenuSeparator(palette_, this);
        connect(line, &MenuSeparator::entered, this, &MenuPopup::separator_entered);
        layout()->addWidget(line);
        return nullptr;
    }
    auto* row = new MenuRow(item, palette_, this);
    layout()->addWidget(row);
    rows_.push_back(row);
    return row;
}

MenuRow* MenuPopup::row_by_text(const QString& text) const {
    // With duplicate texts the first row added wins; separators are never in this list.
    for (MenuRow* row : rows_)
        if (row->item().text == text) return row;
    return nullptr;
}

QRect MenuPopup::screen_rect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

void MenuPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette_(QStringLiteral("border")));
    painter.fillRect(rect().adjusted(1, 1, -1, -1), palette_(QStringLiteral("panel")));
}

}  // namespace kvx::gui
