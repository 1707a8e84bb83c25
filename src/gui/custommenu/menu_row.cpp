/*
 * Draws and measures the rows and separators of a menu popup and turns mouse events into signals.
 * A row keeps a copy of its item plus a current set of style names; changing the style only
 * schedules a repaint, and sizeHint and paintEvent then resolve the names to fonts and colours.
 * Both rely on the same constants for the marker column, text start and right padding, so a
 * changed constant moves the measured and the painted layout together.
 */
#include "custommenu/menu_row.hpp"

#include <algorithm>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace kvx::gui {

namespace {

constexpr int kMarkerLeft = 8;
constexpr int kMarkerWidth = 18;
constexpr int kMarkerGap = 4;
constexpr int kTextPad = 6;
constexpr int kRightPadX = 20;
constexpr int kRightPadY = 6;
constexpr int kTextTop = 3;
constexpr int kSubtitleBottom = 4;
constexpr int kMinRowWidth = 180;
const QString kCascadeArrow = QString::fromUtf8("\u2771");

// Left edge of the text: 8 + 18 + 4 + 6 = 36 pixels. The marker column is included even for rows
// without a marker, which keeps all texts aligned.
int text_left() { return kMarkerLeft + kMarkerWidth + kMarkerGap + kTextPad; }

}  // namespace

QFont menu_style_font(const QString& style_name) {
    const MenuStyleLook look = menu_style_look(style_name);
    QFont font = QApplication::font();
    font.setPointSize(look.point_size);
    font.setBold(look.bold);
    return font;
}

MenuRow::MenuRow(const MenuItem& item, MenuPalette palette, QWidget* parent)
    : QWidget(parent), item_(item), palette_(std::move(palette)) {
    // style_ starts with five empty names, so this call gives the row its first real look. It
    // reads item_, which the initialiser list has already filled.
    restore_style();
    if (is_interactive()) setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Controls the hand cursor here, but not the signals: disabled rows and headings emit entered,
// left and clicked too, so a receiver has to ask this itself.
bool MenuRow::is_interactive() const { return item_.enabled && item_.kind != MenuItemKind::Group; }

void MenuRow::set_row_style(const MenuItemStyle& style) {
    if (style_ == style) return;
    style_ = style;
    update();
}

void MenuRow::restore_style() {
    // is_checked() reads the variable anew on each call, so after the choice moves to another
    // radio item, calling this on both rows shows the change.
    set_row_style(item_.is_checked() ? MenuItemStyle::selected() : item_.style);
}

// Height of the band in which the marker is centred, and also a lower limit for the row height.
int MenuRow::marker_height() const { return item_.subtitle.isEmpty() ? 24 : 34; }

QSize MenuRow::sizeHint() const {
    const QFontMetrics text_fm(menu_style_font(style_.label));
    const QFontMetrics sub_fm(menu_style_font(style_.subtitle));
    const QFontMetrics hot_fm(menu_style_font(style_.hotkey));
    const QString right = item_.kind == MenuItemKind::Cascade ? kCascadeArrow : item_.accelerator;

    // Three heights compete and the largest wins. Without a subtitle and with both fonts 16 pixels
    // high, the text needs 3 + 16 + 3 = 22, the marker 24 and the right column 16 + 2 * 6 = 28, so
    // the row becomes 28 high.
    int text_block = kTextTop + text_fm.height();
    int text_width = text_fm.horizontalAdvance(item_.text);
    if (!item_.subtitle.isEmpty()) {
        text_block += sub_fm.height() + kSubtitleBottom;
        text_width = std::max(text_width, sub_fm.horizontalAdvance(item_.subtitle));
    } else {
        text_block += kTextTop;
    }
    const int right_height = hot_fm.height() + 2 * kRightPadY;
    const int height = std::max({marker_height(), text_block, right_height});
    // A text 60 wide with an accelerator 30 wide gives 36 + 60 + 40 + 30 = 166, which the minimum
    // raises to 180.
    const int width = text_left() + text_width + 2 * kRightPadX + hot_fm.horizontalAdvance(right);
    return {std::max(width, kMinRowWidth), height};
}

void MenuRow::paint_marker(QPainter& painter, int top) const {
    QString colour_key = item_.color;
    const bool radio = item_.kind == MenuItemKind::RadioButton;
    const bool checked = item_.is_checked();
    // A radio item shows its state through the marker, so its own colour is ignored and it has a
    // marker even when that colour is empty.
    if (radio) colour_key = checked ? QStringLiteral("primary") : QStringLiteral("muted");
    if (colour_key.isEmpty()) return;

    const QColor colour = palette_(colour_key);
    // With a marker height of 24 and top at 0 the centre is y = 12; the disc spans x 13 to 23 and
    // the ring drawn later 11 to 25, both centred on x = 18.
    const int cy = top + marker_height() / 2;
    const int x0 = kMarkerLeft;
    painter.setRenderHint(QPainter::Antialiasing);
    if (radio && !checked) {
        painter.setPen(QPen(colour, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(x0 + 5, cy - 5, 10, 10));
        return;
    }
    painter.setPen(QPen(colour, 1));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(x0 + 5, cy - 5, 10, 10));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(x0 + 3, cy - 7, 14, 14));
}

void MenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette_(menu_style_look(style_.frame).background));

    paint_marker(painter, (height() - marker_height()) / 2);

    const MenuStyleLook label_look = menu_style_look(style_.label);
    const QFont label_font = menu_style_font(style_.label);
    const QFontMetrics label_fm(label_font);
    const QColor disabled = palette_(QStringLiteral("disabled_fg"));
    painter.setFont(label_font);
    painter.setPen(item_.enabled ? palette_(label_look.foreground) : disabled);
    if (item_.subtitle.isEmpty()) {
        painter.drawText(QRect(text_left(), 0, width() - text_left(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         item_.text);
    } else {
        const QFont sub_font = menu_style_font(style_.subtitle);
        const QFontMetrics sub_fm(sub_font);
        const int block = label_fm.height() + sub_fm.height();
        // Centres the two lines as one block: a row 40 high with a block of 30 starts at 5. In a
        // tight row the start never goes above 3.
        const int top = std::max(kTextTop, (height() - block) / 2);
        painter.drawText(QRect(text_left(), top, width() - text_left(), label_fm.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, item_.text);
        painter.setFont(sub_font);
        painter.setPen(item_.enabled ? palette_(menu_style_look(style_.subtitle).foreground) : disabled);
        painter.drawText(QRect(text_left(), top + label_fm.height(), width() - text_left(), sub_fm.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, item_.subtitle);
    }

    const QString right = item_.kind == MenuItemKind::Cascade ? kCascadeArrow : item_.accelerator;
    if (!right.isEmpty()) {
        painter.setFont(menu_style_font(style_.hotkey));
        painter.setPen(item_.enabled ? palette_(menu_style_look(style_.hotkey).foreground) : disabled);
        painter.drawText(rect().adjusted(0, 0, -kRightPadX, 0), Qt::AlignRight | Qt::AlignVCenter, right);
    }
}

void MenuRow::enterEvent(QEnterEvent*) { emit entered(); }

void MenuRow::leaveEvent(QEvent*) { emit left(); }

void MenuRow::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing the button outside the row emits nothing, so a press can be cancelled by dragging
    // away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

MenuSeparator::MenuSeparator(MenuPalette palette, QWidget* parent) : QWidget(parent), palette_(std::move(palette)) {}

QSize MenuSeparator::sizeHint() const { return {20, 7}; }

void MenuSeparator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette_(QStringLiteral("panel")));
    // Of the 7 pixels in the size hint, y = 3 is the middle one, with three panel pixels above and
    // below; the line stops 4 pixels short of either side.
    painter.fillRect(QRect(4, 3, width() - 8, 1), palette_(QStringLiteral("border")));
}

void MenuSeparator::enterEvent(QEnterEvent*) { emit entered(); }

}  // namespace kvx::gui
