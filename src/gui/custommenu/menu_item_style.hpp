#pragma once
// The look of one menu row: four named styles (label, subtitle, accelerator text,
// row frame) and the theme colour behind the marker disc.
#include <QString>

namespace kvx::gui {

struct MenuItemStyle {
    QString label;
    QString subtitle;
    QString hotkey;
    QString frame;
    QString marker_bg;

    static const MenuItemStyle& normal();
    static const MenuItemStyle& active();
    static const MenuItemStyle& selected();
    static const MenuItemStyle& group();

    bool operator==(const MenuItemStyle&) const = default;
};

/// How a named menu style is drawn: theme colour keys of background and text,
/// font size in points and weight.
struct MenuStyleLook {
    QString background;
    QString foreground;
    int point_size = 10;
    bool bold = false;
};

/// The look of the menu styles ("MenuItem.TLabel", "MenuItemSubtitle.Active.TLabel",
/// "MenuBar.TLabel", ...); unknown names get the plain panel look.
MenuStyleLook menu_style_look(const QString& style_name);

}  // namespace kvx::gui
