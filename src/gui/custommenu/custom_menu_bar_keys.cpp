// The menu bar from the keyboard: opening a menu (F10, Alt alone, Alt with a
// title's letter) and, while one is open, moving along its rows and the bar,
// running a row and closing it with Escape.
#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

#include "custommenu/custom_menu_bar.hpp"
#include "custommenu/menu_popup.hpp"
#include "custommenu/menu_row.hpp"
#include "custommenu/menu_title.hpp"

namespace kvx::gui {

namespace {

// The keys an open menu claims. handle_key_in_menu() treats any key listed here without a case of
// its own as Return, so a new key needs a case there too.
bool is_navigation(int key) {
    switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}

/// The letter a key event carries: its text, else the key (Qt names letter
/// keys by their upper-case character, also when Alt swallows the text).
QChar letter_of(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.size() == 1 && text.at(0).isLetter()) return text.at(0).toLower();
    // QChar holds 16 bits, while special keys such as Escape have codes above that and would be
    // cut down to an unrelated character. For Alt+F without text, the key code of F gives "f".
    if (event.key() > 0 && event.key() < 0x10000 && QChar(event.key()).isLetter()) return QChar(event.key()).toLower();
    return {};
}

}  // namespace

QChar CustomMenuBar::mnemonic(const MenuTitle* title) const {
    for (const BarMenu& menu : menus_)
        if (menu.title == title) return menu.mnemonic;
    return {};
}

bool CustomMenuBar::keys_here(const QObject* watched) const {
    // Keys typed into this window (not a dialog over it), or into a popup.
    if (!watched || !watched->isWidgetType() || !isVisible()) return false;
    const QWidget* widget = static_cast<const QWidget*>(watched);
    // Popups are windows of their own, so they are compared separately. A closed popup gives null
    // here, which no widget's window() equals.
    if (widget->window() != window() && widget->window() != popup_.data() && widget->window() != submenu_.data())
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == window();
}

// Returning true swallows the event, false passes it on to the watched object.
bool CustomMenuBar::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    if (!keys_here(watched)) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (type == QEvent::ShortcutOverride) {
        // An open menu takes its keys before any shortcut of the window.
        if (popup_ && is_navigation(key.key()) && key.modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt send the key as an ordinary KeyPress instead of
            // firing a shortcut; that press then comes back through this filter to handle_key().
            event->accept();
            return true;
        }
        return false;
    }
    if (type == QEvent::KeyRelease) {
        // Alt acts on release, because only then is it known that no other key came in between.
        // Alt down, F down, Alt up: the F clears alt_alone_, so the release does nothing.
        if (key.key() != Qt::Key_Alt || !alt_alone_ || key.isAutoRepeat()) return false;
        alt_alone_ = false;
        if (popup_) close_all_popups();
        else if (!menus_.empty()) open_by_keyboard(0);
        return true;
    }
    return handle_key(key);
}

// Tries Alt itself, then Alt with a letter, then F10, and last the keys of an open menu. False
// leaves the key to the focused widget.
bool CustomMenuBar::handle_key(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Alt) {
        // Alone: no Ctrl, Shift or Meta with it (whether the press carries
        // Alt itself as a modifier differs between platforms).
        if (!event.isAutoRepeat()) alt_alone_ = (event.modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        return false;
    }
    alt_alone_ = false;
    // Alt must be the only modifier, so Ctrl+Alt combinations, which AltGr produces on Windows, do
    // not open menus.
    if (event.modifiers() == Qt::AltModifier) {
        const QChar letter = letter_of(event);
        // A null letter would equal the mnemonic of a menu that has none. Letters arrive in lower
        // case, so mnemonics must be stored that way to match.
        if (letter.isNull()) return false;
        for (std::size_t i = 0; i < menus_.size(); ++i)
            if (menus_[i].mnemonic == letter) {
                open_by_keyboard(static_cast<int>(i));
                return true;
            }
        return false;
    }
    if (event.key() == Qt::Key_F10 && event.modifiers() == Qt::NoModifier) {
        if (popup_) close_all_popups();
        else if (!menus_.empty()) open_by_keyboard(0);
        return true;
    }
    if (!popup_) return false;
    return handle_key_in_menu(event);
}

bool CustomMenuBar::handle_key_in_menu(const QKeyEvent& event) {
    // Keypad keys carry this extra modifier, which must not stop them; any other modifier leaves
    // the key unhandled.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier || !is_navigation(event.key())) return false;
    switch (event.key()) {
        case Qt::Key_Escape:
            // One level at a time: the submenu, then the menu.
            if (submenu_) close_subpopup();
            else close_all_popups();
            return true;
        case Qt::Key_Up:
            move_highlight(-1);
            return true;
        case Qt::Key_Down:
            move_highlight(1);
            return true;
        case Qt::Key_Home:
        case Qt::Key_End: {
            MenuPopup* popup = key_popup();
            // With no row highlighted, move_highlight() starts from outside the list, so a step of
            // 1 finds the first usable row and -1 the last.
            highlight(popup, nullptr);
            move_highlight(event.key() == Qt::Key_Home ? 1 : -1);
            return true;
        }
        case Qt::Key_Left:
            if (submenu_ && keys_in_submenu_) {
                // Kept aside because close_subpopup() clears submenu_owner_ and removes the row's
                // highlight. Highlighting it again lets Up and Down continue from that row.
                MenuRow* owner = submenu_owner_;
                close_subpopup();
                if (owner) owner->set_row_style(owner->item().active_style);
            } else {
                switch_menu(-1);
            }
            return true;
        case Qt::Key_Right: {
            MenuRow* row = highlighted_row(key_popup());
            // Right opens a submenu only from the first level; inside a submenu it moves on to the
            // next menu of the bar.
            if (row && row->item().kind == MenuItemKind::Cascade && key_popup() == popup_) activate(row);
            else switch_menu(1);
            return true;
        }
        default:  // Return, Enter, Space
            // Without a highlighted row this passes null and nothing runs, yet the key is still
            // consumed.
            activate(highlighted_row(key_popup()));
            return true;
    }
}

void CustomMenuBar::open_by_keyboard(int index) {
    if (index < 0 || index >= static_cast<int>(menus_.size())) return;
    // Closing first gets past the early return in open_popup(), so even the menu already open is
    // built afresh.
    close_all_popups();
    open_popup(index);
    keyboard_open_ = true;
    keyboard_pointer_ = QCursor::pos();
    move_highlight(1);
}

// A submenu on screen is not enough to receive the keys; keys_in_submenu_, set by activate(), must
// hold as well.
MenuPopup* CustomMenuBar::key_popup() const { return submenu_ && keys_in_submenu_ ? submenu_.data() : popup_.data(); }

// The highlight is not stored but read from the row's style, so a row lit by the pointer is also
// where the keys continue. It relies on active_style differing from the normal style.
MenuRow* CustomMenuBar::highlighted_row(const MenuPopup* popup) const {
    if (!popup) return nullptr;
    for (MenuRow* row : popup->rows())
        if (row->is_interactive() && row->row_style() == row->item().active_style) return row;
    return nullptr;
}

void CustomMenuBar::highlight(MenuPopup* popup, MenuRow* row) {
    if (!popup) return;
    for (MenuRow* other : popup->rows())
        if (other != row) other->restore_style();
    if (row) row->set_row_style(row->item().active_style);
}

void CustomMenuBar::move_highlight(int step) {
    MenuPopup* popup = key_popup();
    if (!popup) return;
    const std::vector<MenuRow*>& rows = popup->rows();
    const int count = static_cast<int>(rows.size());
    if (count == 0) return;
    int at = -1;
    if (MenuRow* current = highlighted_row(popup))
        at = static_cast<int>(std::find(rows.begin(), rows.end(), current) - rows.begin());
    // The next row that reacts, around the end; none when no row reacts.
    for (int tries = 0; tries < count; ++tries) {
        // Adding count keeps the remainder from going negative: with 5 rows, 0 - 1 + 5 gives 4,
        // and 4 + 1 + 5 wraps to 0. With no current row it starts at the end that suits the
        // direction.
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        if (rows[static_cast<std::size_t>(at)]->is_interactive()) {
            // Comes before the new highlight, because closing restores the owner row's style and
            // would wipe it if that row is the target.
            if (popup == popup_.data() && submenu_) close_subpopup();
            highlight(popup, rows[static_cast<std::size_t>(at)]);
            return;
        }
    }
}

void CustomMenuBar::activate(MenuRow* row) {
    if (!row || !row->is_interactive()) return;
    if (row->item().kind == MenuItemKind::Cascade) {
        open_subpopup(row);
        // Set before moving, since key_popup() uses it to direct the highlight into the submenu.
        keys_in_submenu_ = true;
        move_highlight(1);
        return;
    }
    // The copy outlives the row, whose popup is disposed of on the next line.
    const MenuItem item = row->item();
    close_all_popups();
    run_command(item);
}

void CustomMenuBar::switch_menu(int step) {
    // A free-standing popup has no neighbours on the bar, so Left and Right change nothing there.
    if (source_external_ || menus_.empty()) return;
    int at = 0;
    for (std::size_t i = 0; i < menus_.size(); ++i)
        if (menus_[i].title == active_title_) at = static_cast<int>(i);
    const int count = static_cast<int>(menus_.size());
    // Wraps at both ends: with 4 menus, a step of 1 from index 3 opens 0, and -1 from index 0
    // opens 3.
    open_by_keyboard((at + step + count) % count);
}

}  // namespace kvx::gui
