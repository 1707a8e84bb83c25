/*
 * Builds a row of title labels from the menu model and keeps at most one popup plus one submenu
 * open beneath it. Hover, click and the pointer poll all lead to open_popup(), while free-standing
 * popups go through open_external(); both fill their popup with build_popup() and connect its rows
 * with wire_row(). Opening starts with close_all_popups(), which resets the shared state, so that
 * state is set only after that call. A chosen row closes the popups first and runs its command
 * from the event loop.
 */
#include "custommenu/custom_menu_bar.hpp"

#include <QCursor>
#include <QHBoxLayout>
#include <QPainter>

#include "custommenu/menu_popup.hpp"
#include "custommenu/menu_row.hpp"
#include "custommenu/menu_title.hpp"

namespace kvx::gui {

namespace {

constexpr int kFirstPollDelayMs = 100;
constexpr int kReopenDelayMs = 80;
constexpr int kCascadeDelayMs = 120;
// open_popup() sets the active style on a title and close_all_popups() puts this plain one back.
const QString kTitleStyle = QStringLiteral("MenuBar.TLabel");
const QString kActiveTitleStyle = QStringLiteral("MenuBar.Active.TLabel");

/// Exact rectangle of a widget on the screen, edges included.
bool pointer_on_widget(const QWidget* widget, QPoint p) {
    // Both ends count, so a widget at x = 10 with width 50 accepts 10 to 60. A null or hidden
    // widget never contains the pointer, which lets callers pass an empty anchor.
    if (!widget || !widget->isVisible()) return false;
    const QPoint tl = widget->mapToGlobal(QPoint(0, 0));
    return p.x() >= tl.x() && p.x() <= tl.x() + widget->width() && p.y() >= tl.y() &&
           p.y() <= tl.y() + widget->height();
}

/// The popup's rectangle widened by the tolerance on every side.
bool pointer_near_popup(const MenuPopup* popup, QPoint p) {
    if (!popup || !popup->isVisible()) return false;
    const QRect r = popup->screen_rect();
    // With a tolerance of 14, a popup at x = 200 and 100 wide accepts x from 186 to 314, so the
    // pointer may cross small gaps without closing it.
    const int t = CustomMenuBar::kPopupTolerance;
    return p.x() >= r.x() - t && p.x() <= r.x() + r.width() + t && p.y() >= r.y() - t &&
           p.y() <= r.y() + r.height() + t;
}

// Hides at once but deletes from the event loop, because a row's own click handler can end up here
// for the popup that holds it. Null is accepted, so callers need not test first.
void dispose(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
}

}  // namespace

CustomMenuBar::CustomMenuBar(QWidget* parent, MenuModelSource* menu_core, MenuPalette palette)
    : QFrame(parent), menu_core_(menu_core), palette_(std::move(palette)) {
    setObjectName(QStringLiteral("MenuBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Has to exist before build_titles(), which adds to layout() without testing it.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build_titles();
    poll_timer_.setInterval(kPollIntervalMs);
    connect(&poll_timer_, &QTimer::timeout, this, &CustomMenuBar::poll_pointer);
    // Once started, the timer runs on even with no menu open; poll_pointer() then returns at once.
    QTimer::singleShot(kFirstPollDelayMs, this, [this] { poll_timer_.start(); });
}

CustomMenuBar::~CustomMenuBar() = default;

void CustomMenuBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette_(menu_style_look(QStringLiteral("MenuBar.TFrame")).background));
}

void CustomMenuBar::build_titles() {
    for (const MenuSection& section : menu_core_->get_menu()) {
        auto* title = new MenuTitle(section.title, palette_, this);
        layout()->addWidget(title);
        // Looks the title up by pointer on every signal instead of keeping its index. After
        // rebuild() an old title still waiting for deletion is no longer in menus_, so its signals
        // open nothing.
        auto open_this = [this, title] {
            for (size_t i = 0; i < menus_.size(); ++i)
                if (menus_[i].title == title) open_popup(static_cast<int>(i));
        };
        connect(title, &MenuTitle::entered, this, open_this);
        connect(title, &MenuTitle::clicked, this, open_this);
        menus_.push_back({title, section.items});
    }
    // The stretch takes the spare width, so the titles stay together at the left.
    static_cast<QHBoxLayout*>(layout())->addStretch(1);
}

void CustomMenuBar::rebuild(const QString& open_title) {
    close_all_popups();
    // takeAt() hands over ownership of the layout item, hence the delete. The trailing stretch
    // comes out here too; it has no widget, and dispose() ignores the null.
    while (QLayoutItem* item = layout()->takeAt(0)) {
        dispose(item->widget());
        delete item;
    }
    menus_.clear();
    build_titles();
    if (!open_title.isEmpty()) {
        // The title is searched by text when the timer fires, not now, so a menu that is gone by
        // then simply stays closed.
        QTimer::singleShot(kReopenDelayMs, this, [this, open_title] {
            const int index = index_of_title(open_title);
            if (index >= 0) open_popup(index);
        });
    }
}

void CustomMenuBar::open_cascade(const QString& top_title, const QString& cascade_title) {
    const int index = index_of_title(top_title);
    if (index >= 0) open_popup(index, cascade_title);
}

void CustomMenuBar::open_items_popup_at_widget(QWidget* widget, const std::vector<MenuItem>& menu_items) {
    if (!widget) return;
    open_external(widget->mapToGlobal(QPoint(0, widget->height())), widget, menu_items);
}

void CustomMenuBar::open_items_popup_at_position(QPoint screen_pos, const std::vector<MenuItem>& menu_items) {
    open_external(screen_pos, nullptr, menu_items);
}

void CustomMenuBar::open_external(QPoint screen_pos, QWidget* anchor, const std::vector<MenuItem>& menu_items) {
    close_all_popups();
    // Must follow close_all_popups(), which clears both the external flag and the anchor.
    source_external_ = true;
    anchor_ = anchor;
    popup_ = build_popup(menu_items, false, false, {});
    popup_->move(screen_pos);
    popup_->show();
    popup_->raise();
}

// The index is not checked here; callers must pass one that is valid for menus_.
void CustomMenuBar::open_popup(int index, const QString& auto_cascade) {
    MenuTitle* title = menus_[static_cast<size_t>(index)].title;
    source_external_ = false;
    // Hovering, clicking and polling can all ask for the same menu again; the popup already open
    // stays instead of being rebuilt under the pointer.
    if (active_title_ == title && popup_) return;
    close_all_popups();
    active_title_ = title;
    title->set_style_name(kActiveTitleStyle);
    // Entries read as the menu opens: Undo and Redo name the step they replay.
    std::vector<MenuSection> sections = menu_core_->get_menu();
    // Positions match only while the model has as many sections as the bar has titles. Otherwise
    // the items stored earlier are shown.
    if (sections.size() == menus_.size()) menus_[static_cast<size_t>(index)].items = std::move(sections[static_cast<size_t>(index)].items);
    popup_ = build_popup(menus_[static_cast<size_t>(index)].items, true, false, auto_cascade);
    popup_->move(title->mapToGlobal(QPoint(0, title->height())));
    popup_->show();
    popup_->raise();
}

// Returns the popup filled and sized but not yet shown; the caller places and shows it.
MenuPopup* CustomMenuBar::build_popup(const std::vector<MenuItem>& items, bool in_bar_menu, bool is_submenu,
                                      const QString& auto_cascade) {
    auto* popup = new MenuPopup(this, palette_);
    // Only a first-level popup does this: in a submenu, entering a separator would close the very
    // popup the pointer is in.
    if (!is_submenu) connect(popup, &MenuPopup::separator_entered, this, &CustomMenuBar::close_subpopup);
    for (const MenuItem& item : items) {
        MenuRow* row = popup->add_item(item);
        if (!row) continue;
        wire_row(row, in_bar_menu, is_submenu);
        if (item.kind == MenuItemKind::Cascade && !auto_cascade.isEmpty() && item.text == auto_cascade) {
            // The row is the timer's context, so the call is dropped if the row is destroyed
            // before the delay ends.
            QTimer::singleShot(kCascadeDelayMs, row, [this, row] { open_subpopup(row); });
        }
    }
    popup->adjustSize();
    return popup;
}

void CustomMenuBar::wire_row(MenuRow* row, bool in_bar_menu, bool is_submenu) {
    // True only for first-level rows of a bar menu. Rows of a submenu must not close their own
    // popup, and command rows of a free-standing popup leave an open submenu alone.
    const bool closes_submenu = in_bar_menu && !is_submenu;
    switch (row->item().kind) {
    case MenuItemKind::Group:
        if (closes_submenu) connect(row, &MenuRow::entered, this, &CustomMenuBar::close_subpopup);
        return;
    case MenuItemKind::Separator:
        return;
    case MenuItemKind::Cascade:
        // A disabled row gets no connections at all, so it neither lights up nor reacts to a
        // click.
        if (!row->item().enabled) return;
        connect(row, &MenuRow::entered, this, [this, row] { open_subpopup(row); });
        connect(row, &MenuRow::clicked, this, [this, row] { open_subpopup(row); });
        return;
    case MenuItemKind::Command:
    case MenuItemKind::RadioButton:
        if (!row->item().enabled) return;
        connect(row, &MenuRow::entered, this, [this, row, closes_submenu] {
            if (closes_submenu) close_subpopup();
            row->set_row_style(row->item().active_style);
        });
        connect(row, &MenuRow::left, row, &MenuRow::restore_style);
        connect(row, &MenuRow::clicked, this, [this, row] {
            // Copied before closing, since the row goes away together with its popup.
            const MenuItem item = row->item();
            close_all_popups();
            run_command(item);
        });
        return;
    }
}

void CustomMenuBar::open_subpopup(MenuRow* row) {
    // Entering or clicking the owner row again keeps its submenu open.
    if (submenu_owner_ == row && submenu_) return;
    close_subpopup();
    // Set after close_subpopup(), which clears the owner.
    submenu_owner_ = row;
    row->set_row_style(row->item().active_style);
    submenu_ = build_popup(row->item().children(), !source_external_, true, {});
    // Overlaps the row by 2 pixels: for a row 180 wide the submenu starts 178 to the right of the
    // row's left edge, leaving no gap to cross.
    submenu_->move(row->mapToGlobal(QPoint(row->width() - 2, 0)));
    submenu_->show();
    submenu_->raise();
}

// Does nothing harmful when no submenu is open, so callers use it without asking. The owner row
// loses its highlight here.
void CustomMenuBar::close_subpopup() {
    if (submenu_owner_) submenu_owner_->restore_style();
    submenu_owner_ = nullptr;
    dispose(submenu_);
    submenu_ = nullptr;
}

// Returns the bar to its idle state and may be called repeatedly. The submenu goes first, while
// its owner row can still be restyled.
void CustomMenuBar::close_all_popups() {
    close_subpopup();
    dispose(popup_);
    popup_ = nullptr;
    if (active_title_) active_title_->set_style_name(kTitleStyle);
    active_title_ = nullptr;
    source_external_ = false;
    anchor_ = nullptr;
}

void CustomMenuBar::run_command(const MenuItem& item) {
    // Runs once the popups are gone: a command may rebuild this bar or open a dialog.
    if (item.command) QTimer::singleShot(0, this, item.command);
}

void CustomMenuBar::poll_pointer() {
    if (!popup_) return;
    const QPoint p = QCursor::pos();
    if (!source_external_) {
        for (size_t i = 0; i < menus_.size(); ++i) {
            // Switches menus when the pointer rests on another title. The title is part of the
            // bar, so the check below then keeps the new popup open.
            if (menus_[i].title != active_title_ && pointer_on_widget(menus_[i].title, p)) {
                open_popup(static_cast<int>(i));
                break;
            }
        }
        // The bar, the popup and the submenu count as one area; the pointer has to be outside all
        // three before anything closes. The empty part of the bar right of the titles belongs to
        // it.
        if (!pointer_on_widget(this, p) && !pointer_near_popup(popup_, p) && !pointer_near_popup(submenu_, p))
            close_all_popups();
        return;
    }
    // A popup opened at a screen point has a null anchor, so only the popup and its submenu keep
    // it open.
    if (!pointer_on_widget(anchor_, p) && !pointer_near_popup(popup_, p) && !pointer_near_popup(submenu_, p))
        close_all_popups();
}

std::vector<MenuTitle*> CustomMenuBar::titles() const {
    std::vector<MenuTitle*> out;
    for (const BarMenu& menu : menus_) out.push_back(menu.title);
    return out;
}

MenuTitle* CustomMenuBar::title(const QString& text) const {
    const int index = index_of_title(text);
    return index >= 0 ? menus_[static_cast<size_t>(index)].title : nullptr;
}

// Compares the displayed text exactly and returns the first match, or -1, which callers must test
// before using it as an index.
int CustomMenuBar::index_of_title(const QString& text) const {
    for (size_t i = 0; i < menus_.size(); ++i)
        if (menus_[i].title->text() == text) return static_cast<int>(i);
    return -1;
}

}  // namespace kvx::gui
