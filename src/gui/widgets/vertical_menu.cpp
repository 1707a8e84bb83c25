/*
 * Builds a column of buttons from key and label pairs and reports clicks by key. buttons_ and
 * items_ are filled and cleared together, so the same index names a button and its item. A click,
 * from the user or from invoke_by_index(), reaches on_click(), which marks the button before it
 * calls the callback.
 */
#include "widgets/vertical_menu.hpp"

#include "theme/theme.hpp"
#include "widgets/qtr.hpp"

#include <QPushButton>
#include <QVBoxLayout>

namespace kvx::gui {

VerticalMenu::VerticalMenu(QWidget* parent, std::function<void(const QString&)> on_select, QString normal_style,
                           QString selected_style)
    : QFrame(parent),
      on_select_(std::move(on_select)),
      normal_style_(std::move(normal_style)),
      selected_style_(std::move(selected_style)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void VerticalMenu::clear() {
    // Deleting a button also takes it out of the layout and ends its connection.
    for (QPushButton* b : buttons_) delete b;
    buttons_.clear();
    items_.clear();
}

void VerticalMenu::set_items(const Items& items) {
    clear();
    items_ = items;
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (const auto& [key, label_key] : items_) {
        auto* button = new QPushButton(qtr(label_key), this);
        // Keeps the untranslated key with the button, whose text holds only the translated form.
        button->setProperty("lang_key", label_key);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        set_style_name(button, normal_style_.toStdString());
        // The lambda owns this copy, so a click does not depend on the loop's reference into
        // items_.
        const QString item_key = key;
        connect(button, &QPushButton::clicked, this, [this, item_key] { on_click(item_key); });
        column->addWidget(button, 1);
        buttons_.push_back(button);
    }
    // Two pixels above and below every button.
    column->setSpacing(4);
    // The spacing of 4 gives two neighbours 2 each; these margins add the outer 2 for the first
    // and last button.
    column->setContentsMargins(0, 2, 0, 2);
}

void VerticalMenu::set_active(const QString& key) {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        set_style_name(buttons_[i], (items_[i].first == key ? selected_style_ : normal_style_).toStdString());
}

void VerticalMenu::on_click(const QString& key) {
    set_active(key);
    if (on_select_) on_select_(key);
}

void VerticalMenu::set_enabled(bool enabled) {
    for (QPushButton* b : buttons_) b->setEnabled(enabled);
}

void VerticalMenu::invoke_by_index(int index) {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
    if (!buttons_[index]->isEnabled()) return;
    buttons_[index]->click();
}

}  // namespace kvx::gui
