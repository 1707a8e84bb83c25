#pragma once
// The right-click menu of edit fields (single-line entries, multi-line texts and
// comboboxes): Cut, Copy and Paste as far as the field's state allows, shown as
// a free-standing popup of the menu bar at the pointer.
#include <functional>
#include <vector>

#include <QPoint>

#include "custommenu/menu_item.hpp"

class QObject;
class QWidget;

namespace kvx::gui {

class CustomMenuBar;

class ContextMenuSupport {
public:
    /// Binds the right mouse button application-wide. `menu_bar` answers the main
    /// window's menu bar, or nullptr while it has none.
    static void attach(QObject* owner, std::function<CustomMenuBar*()> menu_bar);

    /// The items the field's menu offers (empty: no menu).
    static std::vector<MenuItem> items_for(QWidget* widget);
    /// Handles a right click on `widget` at the screen point; answers true when the
    /// click was swallowed.
    static bool _right_click(QWidget* widget, QPoint screen_pos, CustomMenuBar* menu_bar);
};

}  // namespace kvx::gui
