/*
 * Filters the key presses of the whole application and turns shortcuts into calls of named
 * operations or section numbers. eventFilter sorts a press by its modifiers and passes it to one
 * handler, which first gives way to an open modal dialog and then decides whether the key is its
 * own. A true answer ends the event there, a false one lets it go on to the widget. Nothing is
 * handled until setup has run.
 */
#include "menu/hot_key_manager.hpp"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kvx::gui {

const std::array<std::pair<char, const char*>, 11> HotKeyManager::CTRL_ACTIONS = {{
    {'n', "on_load_template"},
    {'o', "on_load"},
    {'s', "on_save"},
    {'e', "on_excel"},
    {'i', "open_iec104_excel_converter"},
    {'f', "on_check"},
    {'d', "on_download"},
    {'u', "on_upload"},
    {'r', "on_reboot"},
    {'z', "on_undo"},
    {'y', "on_redo"},
}};

// Covers the eleven letters of CTRL_ACTIONS and the four of TEXT_EDIT_KEYS. A letter used there
// but missing here would match by its Latin symbol alone.
const std::array<LetterKey, 15> HotKeyManager::KEYS = {{
    {'n', "т", 78}, {'o', "щ", 79}, {'s', "і", 83}, {'e', "у", 69}, {'i', "ш", 73},
    {'f', "а", 70}, {'d', "в", 68}, {'u', "г", 85}, {'r', "к", 82}, {'c', "с", 67},
    {'v', "м", 86}, {'x', "ч", 88}, {'a', "ф", 65}, {'z', "я", 90}, {'y', "н", 89},
}};

HotKeyManager::HotKeyManager(QWidget* root, HotKeyOperations operations, std::function<void(int)> invoke_section,
                             QObject* parent)
    : QObject(parent), root_(root), operations_(std::move(operations)), invoke_section_(std::move(invoke_section)) {}

// Needs a live QApplication; calls after the first do nothing.
void HotKeyManager::setup() {
    if (installed_) return;
    qApp->installEventFilter(this);
    installed_ = true;
}

HotKeyManager::KeyInfo HotKeyManager::key_info(const QKeyEvent& event) {
    KeyInfo info;
    const QString text = event.text();
    if (text.size() == 1 && text.at(0).isPrint()) {
        // The upper bound keeps out Qt's special keys, which lie above 0xFFFF and would be cut
        // down to an unrelated character. Ctrl+S arrives with key 0x53 and gives "s".
        info.symbol = text.toLower();
    } else if (event.key() > 0 && event.key() < 0x10000 && QChar(event.key()).isPrint()) {
        // With Ctrl held the text is a control character; the key names the symbol.
        info.symbol = QString(QChar(event.key())).toLower();
    }
#ifdef Q_OS_WIN
    info.code = static_cast<int>(event.nativeVirtualKey());
#else
    // Qt reports letter keys with Ctrl by their Latin key (Qt::Key_S == 'S' == 83),
    // the same number as the virtual key code of that physical key.
    info.code = event.key();
#endif
    return info;
}

bool HotKeyManager::_match(const KeyInfo& key, char letter) {
    if (key.symbol == QString(QChar(letter))) return true;
    const auto* entry = std::find_if(KEYS.begin(), KEYS.end(), [&](const LetterKey& k) { return k.letter == letter; });
    if (entry == KEYS.end()) return false;
    return key.symbol == QString::fromUtf8(entry->cyrillic) || key.code == entry->key_code;
}

// Once the main window is gone root_ reads as null, and then any modal widget counts. The main
// window itself being modal does not block its own shortcuts.
bool HotKeyManager::modal_open() const {
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && (!root_ || modal != root_->window());
}

bool HotKeyManager::is_text_input(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QComboBox*>(widget);
}

// Answers true even when the operation is missing or empty, so a recognised shortcut is swallowed
// and never reaches the focused widget.
bool HotKeyManager::call(const char* operation) {
    const auto it = operations_.find(operation);
    if (it != operations_.end() && it->second) it->second();
    return true;
}

bool HotKeyManager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const Qt::KeyboardModifiers mods = key.modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    // Both modifiers are tested before Ctrl alone; otherwise Ctrl+Alt+S would match 's' in
    // _handle_ctrl and run on_save.
    if (ctrl && alt) return _handle_ctrl_alt(key);
    if (ctrl) return _handle_ctrl(key);
    if (alt) return _handle_alt(key);
    if (key.key() == Qt::Key_F1) return _handle_f1();
    return false;
}

bool HotKeyManager::_handle_ctrl(const QKeyEvent& event) {
    if (modal_open()) return false;  // the dialog's own keys
    const KeyInfo info = key_info(event);
    // Checked ahead of the table, so these letters would stay with the field even if the table
    // gained one of them. Ctrl+Z and Ctrl+Y are not among them and run on_undo and on_redo from
    // inside a field too.
    if (is_text_input(QApplication::focusWidget())) {
        for (char letter : TEXT_EDIT_KEYS)
            if (_match(info, letter)) return false;
    }
    for (const auto& [letter, operation] : CTRL_ACTIONS)
        if (_match(info, letter)) return call(operation);
    return false;
}

bool HotKeyManager::_handle_alt(const QKeyEvent& event) {
    if (modal_open()) return false;  // the dialog's own keys
    const QString text = event.text();
    int number = 0;
    if (text.size() == 1 && text.at(0) >= QLatin1Char('1') && text.at(0) <= QLatin1Char('9')) {
        number = text.at(0).digitValue();
    } else {
        const KeyInfo info = key_info(event);
        // Fallback for layouts whose digit row types other characters. Code 51 gives 51 - 48 = 3,
        // and section index 2 is invoked; Alt+0 leaves number at 0 and is not handled.
        if (info.code >= 49 && info.code <= 57) number = info.code - 48;
    }
    if (number == 0) return false;
    if (invoke_section_) invoke_section_(number - 1);
    return true;
}

bool HotKeyManager::_handle_ctrl_alt(const QKeyEvent& event) {
    if (modal_open()) return false;  // the dialog's own keys
    if (_match(key_info(event), 's')) return call("on_save_as");
    return false;
}

bool HotKeyManager::_handle_f1() {
    if (modal_open()) return false;  // the dialog's own keys
    return call("on_help");
}

}  // namespace kvx::gui
