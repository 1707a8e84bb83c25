#pragma once
// One title of the menu bar ("File", "Device", ...): a self-drawn label that
// reports pointer entry and clicks.
#include <QWidget>

#include "custommenu/menu_palette.hpp"

namespace kvx::gui {

class MenuTitle : public QWidget {
    Q_OBJECT
public:
    MenuTitle(const QString& text, MenuPalette palette, QWidget* parent);

    QString text() const { return text_; }
    QString style_name() const { return style_name_; }
    void set_style_name(const QString& style_name);
    QSize sizeHint() const override;

signals:
    void entered();
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString text_;
    MenuPalette palette_;
    QString style_name_;
};

}  // namespace kvx::gui
