#pragma once
// Keyboard shortcuts of the main window. Ctrl with a letter runs a file or device
// command, Ctrl+Alt+S saves under a new name, Alt with a digit opens a workspace
// section, F1 opens the help. Letters are recognised by their Latin symbol, by
// the Cyrillic letter on the same key of the Ukrainian layout and by the
// physical key code, so the shortcuts work in either keyboard layout. While a
// modal dialog is open no shortcut of the main window runs, and the keys stay
// with the dialog (its fields select, copy, cut and paste as always); in the
// main window text inputs keep their own Ctrl+A/C/V/X.
#include <array>
#include <functional>
#include <map>
#include <string>

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace kvx::gui {

/// The main window's operations the shortcuts call, by operation name
/// ("on_save", "on_help", ...); a name without an entry calls nothing.
using HotKeyOperations = std::map<std::string, std::function<void()>, std::less<>>;

struct LetterKey {
    char letter;
    const char* cyrillic;  // the letter on the same key of the Ukrainian layout (UTF-8)
    int key_code;          // virtual key code of the key: the upper-case Latin letter
};

class HotKeyManager : public QObject {
    Q_OBJECT
public:
    /// Letters with their operations, tried in this order.
    static const std::array<std::pair<char, const char*>, 11> CTRL_ACTIONS;
    static const std::array<LetterKey, 15> KEYS;
    static constexpr std::array<char, 4> TEXT_EDIT_KEYS = {'a', 'c', 'v', 'x'};

    /// `invoke_section` presses the workspace's section button at a 0-based index.
    HotKeyManager(QWidget* root, HotKeyOperations operations, std::function<void(int)> invoke_section,
                  QObject* parent = nullptr);

    /// Starts handling keys application-wide.
    void setup();

    /// The symbol (lower case) and key code a key event carries.
    struct KeyInfo {
        QString symbol;
        int code = 0;
    };
    static KeyInfo key_info(const QKeyEvent& event);
    /// True when the key is the letter, its Cyrillic alias or the letter's physical key.
    static bool _match(const KeyInfo& key, char letter);
    /// A window other than the main window holds the input.
    bool modal_open() const;
    /// Single-line and multi-line text fields, spin boxes and comboboxes.
    static bool is_text_input(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _handle_ctrl(const QKeyEvent& event);
    bool _handle_alt(const QKeyEvent& event);
    bool _handle_ctrl_alt(const QKeyEvent& event);
    bool _handle_f1();
    bool call(const char* operation);

    QPointer<QWidget> root_;
    HotKeyOperations operations_;
    std::function<void(int)> invoke_section_;
    bool installed_ = false;
};

}  // namespace kvx::gui
