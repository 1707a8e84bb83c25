#pragma once
// A titled, ordered list of menu items with builders that append one item each.
#include <memory>
#include <vector>

#include <QString>

#include "custommenu/menu_item.hpp"

namespace kvx::gui {

struct MenuSection {
    QString title;
    std::vector<MenuItem> items;

    explicit MenuSection(QString title_text = {}) : title(std::move(title_text)) {}

    MenuItem& add_command(const QString& label, std::function<void()> command, const QString& accelerator = {},
                          const QString& subtitle = {}, const QString& color = {});
    MenuItem& add_separator();
    /// A heading row that does nothing.
    MenuItem& add_section(const QString& label);
    /// Clicking sets `variable` to `value`, then runs `command` when given.
    MenuItem& add_radiobutton(const QString& label, std::shared_ptr<MenuVariable> variable, const QString& value,
                              std::function<void()> command = {}, const QString& subtitle = {},
                              const QString& color = {});
    /// Appends a cascade and answers its submenu, into which the caller adds items.
    MenuSection& add_cascade(const QString& label);
};

}  // namespace kvx::gui
