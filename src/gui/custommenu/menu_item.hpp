#pragma once
// One entry of a menu: a command, a separator, a radio item, a cascade with its
// submenu, or a group heading.
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "custommenu/menu_item_style.hpp"

namespace kvx::gui {

enum class MenuItemKind { Command, Separator, RadioButton, Cascade, Group };

/// The observable value a radio item shows and sets (a language, a theme, ...).
struct MenuVariable {
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

struct MenuSection;

struct MenuItem {
    MenuItemKind kind = MenuItemKind::Command;
    QString text;
    QString subtitle;
    QString color;  // theme colour key of the marker disc; empty for none
    std::function<void()> command;
    QString accelerator;
    std::shared_ptr<MenuVariable> variable;
    QString value;
    std::shared_ptr<MenuSection> submenu;  // cascades: the section holding the children
    MenuItemStyle style = MenuItemStyle::normal();
    MenuItemStyle active_style = MenuItemStyle::active();
    bool enabled = true;

    /// Cascades: the items of the submenu; empty for other kinds.
    const std::vector<MenuItem>& children() const;
    /// Radio items: the variable holds this item's value right now.
    bool is_checked() const;
};

}  // namespace kvx::gui
