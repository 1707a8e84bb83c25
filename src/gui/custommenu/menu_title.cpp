/*
 * Draws one menu bar title centred in a padded box and reports pointer entry and left presses. Its
 * look depends on a single style name, resolved on each paint and measurement, so switching the
 * name is enough to change colours and font.
 */
#include "custommenu/menu_title.hpp"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "custommenu/menu_item_style.hpp"
#include "custommenu/menu_row.hpp"

namespace kvx::gui {

namespace {
constexpr int kPadX = 10;
constexpr int kPadY = 5;
}  // namespace

MenuTitle::MenuTitle(const QString& text, MenuPalette palette, QWidget* parent)
    : QWidget(parent), text_(text), palette_(std::move(palette)), style_name_("MenuBar.TLabel") {
    setCursor(Qt::PointingHandCursor);
}

void MenuTitle::set_style_name(const QString& style_name) {
    // Setting the current name again causes no repaint.
    if (style_name_ == style_name) return;
    style_name_ = style_name;
    update();
}

QSize MenuTitle::sizeHint() const {
    const QFontMetrics fm(menu_style_font(style_name_));
    // A text 40 wide and 16 high gives 40 + 20 by 16 + 10, that is 60 by 26.
    return {fm.horizontalAdvance(text_) + 2 * kPadX, fm.height() + 2 * kPadY};
}

void MenuTitle::paintEvent(QPaintEvent*) {
    const MenuStyleLook look = menu_style_look(style_name_);
    QPainter painter(this);
    painter.fillRect(rect(), palette_(look.background));
    painter.setFont(menu_style_font(style_name_));
    painter.setPen(palette_(look.foreground));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

void MenuTitle::enterEvent(QEnterEvent*) { emit entered(); }

void MenuTitle::mousePressEvent(QMouseEvent* event) {
    // Fires on the press, unlike a menu row, which waits for the release.
    if (event->button() == Qt::LeftButton) emit clicked();
}

}  // namespace kvx::gui
