#pragma once
// The program's own menu bar: titles drawn with the theme's colours, popups that
// open on hover, switch when the pointer moves along the bar and close when the
// pointer leaves them; also free-standing item popups (under a button, at the
// pointer) for the recent-files list and right-click menus.
#include <vector>

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include "custommenu/menu_palette.hpp"
#include "custommenu/menu_popup.hpp"
#include "custommenu/menu_section.hpp"
#include "custommenu/menu_title.hpp"

namespace kvx::gui {

class MenuRow;

/// Where the bar takes its menus from (the menu core).
class MenuModelSource {
public:
    virtual ~MenuModelSource() = default;
    virtual std::vector<MenuSection> get_menu() = 0;
};

class CustomMenuBar : public QFrame {
    Q_OBJECT
public:
    /// Distance in pixels the pointer may stray outside a popup before it closes.
    static constexpr int kPopupTolerance = 14;
    static constexpr int kPollIntervalMs = 60;

    CustomMenuBar(QWidget* parent, MenuModelSource* menu_core, MenuPalette palette);
    ~CustomMenuBar() override;

    /// Closes all popups, builds the titles again from the menu core and, with a
    /// title, opens that menu 80 ms later.
    void rebuild(const QString& open_title = {});
    /// Opens the menu `top_title` and, 120 ms later, the submenu `cascade_title`.
    void open_cascade(const QString& top_title, const QString& cascade_title);
    /// A free-standing popup at the widget's lower-left corner; the widget is its anchor.
    void open_items_popup_at_widget(QWidget* widget, const std::vector<MenuItem>& menu_items);
    /// A free-standing popup at a screen point, without anchor.
    void open_items_popup_at_position(QPoint screen_pos, const std::vector<MenuItem>& menu_items);
    void close_all_popups();

    // State, for the window and for tests.
    std::vector<MenuTitle*> titles() const;
    MenuTitle* title(const QString& text) const;
    MenuTitle* active_title() const { return active_title_; }
    MenuPopup* popup() const { return popup_; }
    MenuPopup* submenu() const { return submenu_; }
    bool popup_is_external() const { return source_external_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct BarMenu {
        MenuTitle* title;
        std::vector<MenuItem> items;
    };

    void build_titles();
    void open_popup(int index, const QString& auto_cascade = {});
    MenuPopup* build_popup(const std::vector<MenuItem>& items, bool in_bar_menu, bool is_submenu,
                           const QString& auto_cascade);
    void wire_row(MenuRow* row, bool in_bar_menu, bool is_submenu);
    void open_subpopup(MenuRow* row);
    void close_subpopup();
    void open_external(QPoint screen_pos, QWidget* anchor, const std::vector<MenuItem>& menu_items);
    void poll_pointer();
    void run_command(const MenuItem& item);
    int index_of_title(const QString& text) const;

    MenuModelSource* menu_core_;
    MenuPalette palette_;
    std::vector<BarMenu> menus_;
    QPointer<MenuTitle> active_title_;
    QPointer<MenuPopup> popup_;
    bool source_external_ = false;
    QPointer<QWidget> anchor_;
    QPointer<MenuPopup> submenu_;
    QPointer<MenuRow> submenu_owner_;
    QTimer poll_timer_;
};

}  // namespace kvx::gui
