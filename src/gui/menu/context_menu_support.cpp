/*
 * Opens a Cut, Copy and Paste menu for text fields and combo boxes anywhere in the application. An
 * event filter on the application object catches context menu events, finds the field that was
 * clicked and hands it to the right-click handler. That handler builds the items from the field's
 * current state and lets the custom menu bar show them. The chosen action looks the field up again
 * when it runs, as the widget may be gone by then.
 */
#include "menu/context_menu_support.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "custommenu/custom_menu_bar.hpp"
#include "custommenu/menu_section.hpp"
#include <kvx/core/translate.hpp>

namespace kvx::gui {

namespace {

// What decides the menu items. Writable needs a field that is both enabled and open to editing;
// the selection is recorded separately, so read-only text can still be copied.
struct FieldState {
    bool supported = false;
    bool writable = false;
    bool selected = false;
};

FieldState field_state(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // The line edit of an editable combobox is that combobox's field.
        return {true, line->isEnabled() && !line->isReadOnly(), line->hasSelectedText()};
    }
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return {true, text->isEnabled() && !text->isReadOnly(), text->textCursor().hasSelection()};
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        return {true, text->isEnabled() && !text->isReadOnly(), text->textCursor().hasSelection()};
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const bool editable = combo->isEditable() && combo->lineEdit();
        return {true, combo->isEnabled() && editable, editable && combo->lineEdit()->hasSelectedText()};
    }
    return {};
}

enum class EditOp { Cut, Copy, Paste };

// A template because the three Qt text classes have these slots in common but no shared base class
// declaring them.
template <typename Field>
void run_edit(Field* field, EditOp op) {
    switch (op) {
    case EditOp::Cut: field->cut(); break;
    case EditOp::Copy: field->copy(); break;
    case EditOp::Paste: field->paste(); break;
    }
}

/// Sends the field the standard edit operation; a field gone meanwhile is ignored.
std::function<void()> edit_action(QWidget* widget, EditOp op) {
    QPointer<QWidget> target(widget);
    return [target, op] {
        // The guarded pointer is null once the widget is destroyed, and every cast below then
        // fails. A combo box passes the operation to its line edit, which is null when it is not
        // editable, with the same result.
        QWidget* w = target;
        if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
        if (auto* line = qobject_cast<QLineEdit*>(w)) run_edit(line, op);
        else if (auto* text = qobject_cast<QTextEdit*>(w)) run_edit(text, op);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) run_edit(plain, op);
    };
}

QString text_of(const char* key) { return QString::fromStdString(kvx::tr(key)); }

class RightClickFilter : public QObject {
public:
    // The menu bar is fetched through the callback at each click, so it need not exist when the
    // filter is installed.
    RightClickFilter(QObject* owner, std::function<CustomMenuBar*()> menu_bar)
        : QObject(owner), menu_bar_(std::move(menu_bar)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An application filter sees events of all objects, also of non-widgets, so both checks
        // must come before the casts below.
        if (event->type() != QEvent::ContextMenu || !watched->isWidgetType()) return false;
        const auto* menu_event = static_cast<QContextMenuEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // Text areas receive the click on their viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()); area && area->viewport() == widget)
            widget = area;
        // A field with a menu of its own (the log panel) opens that one.
        if (widget->property("own_context_menu").toBool()) return false;
        return ContextMenuSupport::_right_click(widget, menu_event->globalPos(),
                                                menu_bar_ ? menu_bar_() : nullptr);
    }

private:
    std::function<CustomMenuBar*()> menu_bar_;
};

}  // namespace

void ContextMenuSupport::attach(QObject* owner, std::function<CustomMenuBar*()> menu_bar) {
    qApp->installEventFilter(new RightClickFilter(owner, std::move(menu_bar)));
}

// A writable field without a selection offers only Paste, a read-only one with a selection only
// Copy.
std::vector<MenuItem> ContextMenuSupport::items_for(QWidget* widget) {
    const FieldState state = field_state(widget);
    MenuSection menu;
    if (!state.supported) return {};
    if (state.writable && state.selected)
        menu.add_command(text_of("Cut"), edit_action(widget, EditOp::Cut), QStringLiteral("Ctrl+X"));
    if (state.selected) menu.add_command(text_of("Copy"), edit_action(widget, EditOp::Copy), QStringLiteral("Ctrl+C"));
    if (state.writable)
        menu.add_command(text_of("Paste"), edit_action(widget, EditOp::Paste), QStringLiteral("Ctrl+V"));
    return menu.items;
}

bool ContextMenuSupport::_right_click(QWidget* widget, QPoint screen_pos, CustomMenuBar* menu_bar) {
    if (!menu_bar || !field_state(widget).supported) return false;
    const std::vector<MenuItem> items = items_for(widget);
    if (!items.empty()) menu_bar->open_items_popup_at_position(screen_pos, items);
    // The event counts as handled even when there are no items, so Qt's built-in menu does not
    // appear for an empty read-only field.
    return true;
}

}  // namespace kvx::gui
