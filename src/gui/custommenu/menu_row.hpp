#pragma once
// The self-drawn widgets of a menu popup: a row (marker, text with optional
// subtitle, accelerator or cascade arrow) and a separator line. Both report
// pointer entry, leave and click; the menu bar decides what they mean.
#include <QWidget>

#include "custommenu/menu_item.hpp"
#include "custommenu/menu_palette.hpp"

namespace kvx::gui {

class MenuRow : public QWidget {
    Q_OBJECT
public:
    MenuRow(const MenuItem& item, MenuPalette palette, QWidget* parent);

    const MenuItem& item() const { return item_; }
    const MenuItemStyle& row_style() const { return style_; }
    void set_row_style(const MenuItemStyle& style);
    /// Back to the style at rest: selected for a radio item whose variable holds
    /// its value, else the item's own style.
    void restore_style();
    /// True for rows that react to the pointer (enabled, not a group heading).
    bool is_interactive() const;

    QSize sizeHint() const override;

signals:
    void entered();
    void left();
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int marker_height() const;
    void paint_marker(class QPainter& painter, int top) const;

    MenuItem item_;
    MenuPalette palette_;
    MenuItemStyle style_;
};

class MenuSeparator : public QWidget {
    Q_OBJECT
public:
    MenuSeparator(MenuPalette palette, QWidget* parent);
    QSize sizeHint() const override;

signals:
    void entered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    MenuPalette palette_;
};

/// The font of a named menu style, based on the application font.
QFont menu_style_font(const QString& style_name);

}  // namespace kvx::gui
