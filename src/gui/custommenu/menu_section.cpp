/*
 * Builds menu contents: each builder fills one item, moves it to the end of the section's vector
 * and returns a reference into the new entry. A returned MenuItem reference is good only until the
 * next item is appended to the same section, because the vector may then reallocate. Submenus are
 * sections of their own, filled through the same builders.
 */
#include "custommenu/menu_section.hpp"

namespace kvx::gui {

const std::vector<MenuItem>& MenuItem::children() const {
    // A shared empty list lets items without a submenu return a reference too.
    static const std::vector<MenuItem> none;
    return submenu ? submenu->items : none;
}

bool MenuItem::is_checked() const {
    // A missing variable or an empty getter counts as unchecked instead of being called.
    return kind == MenuItemKind::RadioButton && variable && variable->get && variable->get() == value;
}

MenuItem& MenuSection::add_command(const QString& label, std::function<void()> command, const QString& accelerator,
                                   const QString& subtitle, const QString& color) {
    MenuItem item;
    item.text = label;
    item.command = std::move(command);
    item.accelerator = accelerator;
    item.subtitle = subtitle;
    item.color = color;
    return items.emplace_back(std::move(item));
}

MenuItem& MenuSection::add_separator() {
    MenuItem item;
    item.kind = MenuItemKind::Separator;
    return items.emplace_back(std::move(item));
}

MenuItem& MenuSection::add_section(const QString& label) {
    MenuItem item;
    item.kind = MenuItemKind::Group;
    item.text = label;
    item.style = MenuItemStyle::group();
    item.active_style = MenuItemStyle::group();
    return items.emplace_back(std::move(item));
}

MenuItem& MenuSection::add_radiobutton(const QString& label, std::shared_ptr<MenuVariable> variable,
                                       const QString& value, std::function<void()> command,
                                       const QString& subtitle, const QString& color) {
    MenuItem item;
    item.kind = MenuItemKind::RadioButton;
    item.text = label;
    item.subtitle = subtitle;
    item.color = color;
    item.variable = variable;
    item.value = value;
    // The variable is set before the command runs, so the command already sees the new value. The
    // lambda holds a shared pointer and thereby keeps the variable alive.
    item.command = [variable, value, command = std::move(command)] {
        if (variable && variable->set) variable->set(value);
        if (command) command();
    };
    // Looks at the variable once, while building; later changes do not alter this stored style.
    if (item.is_checked()) item.style = MenuItemStyle::selected();
    return items.emplace_back(std::move(item));
}

MenuSection& MenuSection::add_cascade(const QString& label) {
    MenuItem item;
    item.kind = MenuItemKind::Cascade;
    item.text = label;
    // The submenu lives on the heap behind a shared pointer, so the returned reference survives
    // growth of items, and copies of the item refer to the same submenu.
    item.submenu = std::make_shared<MenuSection>(label);
    return *items.emplace_back(std::move(item)).submenu;
}

}  // namespace kvx::gui
