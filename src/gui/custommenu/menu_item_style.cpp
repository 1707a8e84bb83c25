/*
 * Two tables work in tandem here: shared sets of style names for a menu row in its different
 * states, and a lookup that turns one style name into theme colour keys, a point size and a
 * weight. A row carries just the names; code that measures or paints resolves them through
 * menu_style_look, and the keys it gets back still need a MenuPalette to become colours. A name
 * used in a set but missing from the lookup raises no error, it simply draws with the fallback
 * look.
 */
#include "custommenu/menu_item_style.hpp"

#include <QHash>

namespace kvx::gui {

const MenuItemStyle& MenuItemStyle::normal() {
    // Built on the first call and shared from then on, so callers may keep the returned reference.
    static const MenuItemStyle s{"MenuItem.TLabel", "MenuItemSubtitle.TLabel", "MenuItemHotkey.TLabel",
                                 "MenuItemFrame.TFrame", "panel"};
    return s;
}

const MenuItemStyle& MenuItemStyle::active() {
    static const MenuItemStyle s{"MenuItem.Active.TLabel", "MenuItemSubtitle.Active.TLabel",
                                 "MenuItemHotkey.Active.TLabel", "MenuItemFrame.Active.TFrame", "button_hover"};
    return s;
}

const MenuItemStyle& MenuItemStyle::selected() {
    static const MenuItemStyle s{"MenuItem.Selected.TLabel", "MenuItemSubtitle.Selected.TLabel",
                                 "MenuItemHotkey.Selected.TLabel", "MenuItemFrame.Selected.TFrame", "panel"};
    return s;
}

const MenuItemStyle& MenuItemStyle::group() {
    // Differs from normal() in the label alone, so a heading stands out through its 9 point bold
    // muted text.
    static const MenuItemStyle s{"MenuItem.Group.TLabel", "MenuItemSubtitle.TLabel", "MenuItemHotkey.TLabel",
                                 "MenuItemFrame.TFrame", "panel"};
    return s;
}

MenuStyleLook menu_style_look(const QString& style_name) {
    static const QHash<QString, MenuStyleLook> looks = {
        {"MenuBar.TFrame", {"bg", "text", 10, false}},
        {"MenuBar.TLabel", {"bg", "text", 10, false}},
        {"MenuBar.Active.TLabel", {"bg", "text", 10, false}},
        {"MenuItem.TLabel", {"panel", "text", 10, false}},
        {"MenuItem.Selected.TLabel", {"panel", "text", 10, false}},
        {"MenuItem.Active.TLabel", {"button_hover", "text", 10, false}},
        {"MenuItem.Group.TLabel", {"panel", "muted", 9, true}},
        {"MenuItemHotkey.TLabel", {"panel", "muted", 10, false}},
        {"MenuItemHotkey.Selected.TLabel", {"panel", "muted", 10, false}},
        {"MenuItemHotkey.Active.TLabel", {"button_hover", "muted", 10, false}},
        {"MenuItemSubtitle.TLabel", {"panel", "muted", 8, false}},
        {"MenuItemSubtitle.Selected.TLabel", {"panel", "muted", 8, false}},
        {"MenuItemSubtitle.Active.TLabel", {"button_hover", "muted", 8, false}},
        {"MenuItemFrame.TFrame", {"panel", "text", 10, false}},
        {"MenuItemFrame.Selected.TFrame", {"panel", "text", 10, false}},
        {"MenuItemFrame.Active.TFrame", {"button_hover", "text", 10, false}},
    };
    // The fallback has the same values as "MenuItem.TLabel"; value() does not add the unknown name
    // to the table.
    return looks.value(style_name, MenuStyleLook{"panel", "text", 10, false});
}

}  // namespace kvx::gui
