#pragma once
// A borderless, always-on-top window listing menu rows; one pixel of the theme's
// border colour frames the panel-coloured rows.
#include <vector>

#include <QWidget>

#include "custommenu/menu_item.hpp"
#include "custommenu/menu_palette.hpp"

namespace kvx::gui {

class MenuRow;

class MenuPopup : public QWidget {
    Q_OBJECT
public:
    MenuPopup(QWidget* owner, MenuPalette palette);

    /// Appends a row for the item (or a separator line) and answers it;
    /// separators answer nullptr.
    MenuRow* add_item(const MenuItem& item);
    const std::vector<MenuRow*>& rows() const { return rows_; }
    /// The row whose text equals `text`, or nullptr.
    MenuRow* row_by_text(const QString& text) const;

    /// Screen rectangle of the popup.
    QRect screen_rect() const;

signals:
    /// The pointer entered a separator.
    void separator_entered();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MenuPalette palette_;
    std::vector<MenuRow*> rows_;
};

}  // namespace kvx::gui
