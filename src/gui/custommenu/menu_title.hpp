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
    /// Underlines the letter at `index` of the text (none for -1).
    void set_mnemonic_index(int index);
    int mnemonic_index() const { return mnemonic_index_; }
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
    int mnemonic_index_ = -1;
};

}  // namespace kvx::gui
