// The named styles of the program as one Qt style sheet per theme. Widgets carry
// their style name in the kvxStyle property; plain widgets of a class take the
// class's default style. "@key" stands for the colour of that key in the theme.
#include "theme/theme.hpp"

#include <QRegularExpression>

namespace kvx::gui {

namespace {

// A property selector matches the whole style name, so each variant needs its own rule; nothing is
// inherited through the dots. A property selector and a pseudo-state such as :disabled weigh the
// same, and between equals the later rule wins. That is why the entry and address styles repeat
// their disabled colours in a combined selector: without it, the background of "Normal.TEntry"
// would override that of QLineEdit:disabled. Colours written out as #ffffff stay the same in both
// themes. An @ before a lower-case letter, digit or underscore is taken as a colour key, even
// inside a style sheet comment.
const char* const kTemplate = R"QSS(
QWidget { color: @text; }
QToolTip { background: @panel; color: @text; border: 1px solid @border; }

QFrame[kvxStyle="TFrame"] { background: @bg; }
QFrame[kvxStyle="Panel.TFrame"] { background: @panel; border: none; }

QLabel { background: transparent; color: @text; }
QLabel[kvxStyle="TLabel"] { background: @bg; color: @text; }
QLabel[kvxStyle="Muted.TLabel"] { background: @bg; color: @muted; }
QLabel[kvxStyle="MessageBox.TLabel"] { background: @panel; color: @text; }
QLabel[kvxStyle="Tooltip.TLabel"] { background: @panel; color: @text; font-size: 9pt; font-weight: bold;
    border: 1px solid @border; padding: 2px 4px; }

QGroupBox { background: @bg; color: @text; border: 1px solid @border; margin-top: 1.2em; font-size: 9pt; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; color: @text; }

QLabel[kvxStyle="MenuItem.TLabel"], QLabel[kvxStyle="MenuItem.Selected.TLabel"] { background: @panel; color: @text; }
QLabel[kvxStyle="MenuItem.Active.TLabel"] { background: @button_hover; color: @text; }
QLabel[kvxStyle="MenuItem.Group.TLabel"] { background: @panel; color: @muted; font-size: 9pt; font-weight: bold; }
QLabel[kvxStyle="MenuItemHotkey.TLabel"], QLabel[kvxStyle="MenuItemHotkey.Selected.TLabel"] { background: @panel; color: @muted; }
QLabel[kvxStyle="MenuItemHotkey.Active.TLabel"] { background: @button_hover; color: @muted; }
QLabel[kvxStyle="MenuItemSubtitle.TLabel"], QLabel[kvxStyle="MenuItemSubtitle.Selected.TLabel"] { background: @panel; color: @muted; font-size: 8pt; }
QLabel[kvxStyle="MenuItemSubtitle.Active.TLabel"] { background: @button_hover; color: @muted; font-size: 8pt; }
QFrame[kvxStyle="MenuItemFrame.TFrame"], QFrame[kvxStyle="MenuItemFrame.Selected.TFrame"] { background: @panel; }
QFrame[kvxStyle="MenuItemFrame.Active.TFrame"] { background: @button_hover; }

QLabel[kvxStyle="StatusBar.TLabel"] { background: @panel; color: @text; padding: 3px 6px; border: none; }
QLabel[kvxStyle="StatusBar.Error.TLabel"] { background: @panel; color: @danger; padding: 3px 6px; border: none; }
QLabel[kvxStyle="StatusBar.Warning.TLabel"] { background: @panel; color: @warning; padding: 3px 6px; border: none; }
QLabel[kvxStyle="StatusBar.Success.TLabel"] { background: @panel; color: @success; padding: 3px 6px; border: none; }

QLabel[kvxStyle="Status.Normal.TLabel"] { background: @bg; color: @text; }
QLabel[kvxStyle="Status.Red.TLabel"] { background: @bg; color: @danger; }
QLabel[kvxStyle="Status.Green.TLabel"] { background: @bg; color: @success; }
QLabel[kvxStyle="Status.Orange.TLabel"] { background: @bg; color: @warning; }

QScrollBar:vertical, QScrollBar:horizontal { background: @panel; border: 1px solid @border; margin: 0; }
QScrollBar:vertical { width: 14px; }
QScrollBar:horizontal { height: 14px; }
QScrollBar::handle { background: @panel_2; border: 1px solid @border; min-height: 20px; min-width: 20px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: @primary; }
QScrollBar::add-line, QScrollBar::sub-line { background: @panel; border: none; width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: @panel; }

QComboBox { background: @panel; color: @text; border: 1px solid @border;
    padding: 2px 4px; selection-background-color: @panel; selection-color: @text; }
QComboBox:focus { border-color: @primary; }
QComboBox:hover { background: @panel_2; }
QComboBox:disabled { background: @disabled_bg; color: @disabled_fg; }
QComboBox QAbstractItemView { background: @panel; color: @text; border: 1px solid @border;
    selection-background-color: @primary; selection-color: #ffffff; }

QComboBox[kvxStyle="Ip.Normal.TCombobox"] { background: @panel; color: @text; border: 1px solid @border;
    selection-background-color: @primary; selection-color: #ffffff; }
QComboBox[kvxStyle="Ip.Error.TCombobox"] { background: @entry_error; color: @text; border: 1px solid @danger;
    selection-background-color: @primary; selection-color: #ffffff; }
QComboBox[kvxStyle="Ip.Normal.TCombobox"]:disabled, QComboBox[kvxStyle="Ip.Error.TCombobox"]:disabled {
    background: @disabled_bg; color: @disabled_fg; border-color: @border; }
QComboBox[kvxStyle="Ip.Error.TCombobox"] QLineEdit { background: @entry_error; }

QLineEdit { background: @panel; color: @text; border: 1px solid @border; padding: 2px 4px;
    selection-background-color: @primary; selection-color: #ffffff; }
QComboBox QLineEdit { border: none; padding: 0; background: transparent; }
QLineEdit:disabled { background: @disabled_bg; color: @disabled_fg; }
QLineEdit[kvxStyle="Normal.TEntry"] { background: @panel; border: 1px solid @border; }
QLineEdit[kvxStyle="Warning.TEntry"] { background: @entry_warning; border: 1px solid #f59e0b; }
QLineEdit[kvxStyle="Error.TEntry"] { background: @entry_error; border: 1px solid #ef4444; }
QLineEdit[kvxStyle="Normal.TEntry"]:disabled, QLineEdit[kvxStyle="Warning.TEntry"]:disabled,
QLineEdit[kvxStyle="Error.TEntry"]:disabled { background: @disabled_bg; color: @disabled_fg; }

QTreeView, QTableView, QListView { background: @panel; color: @text; border: 1px solid @border;
    alternate-background-color: @tree_odd; selection-background-color: @primary; selection-color: #ffffff; }
QTreeView::item, QTableView::item { min-height: 24px; }
QHeaderView::section { background: @panel_2; color: @text; font-weight: bold; padding: 8px 6px;
    border: none; border-right: 1px solid @border; border-bottom: 1px solid @border; }
QHeaderView::section:hover { background: @button_hover; }
QHeaderView::section:pressed { background: @button_pressed; }
QListWidget, QListView { selection-background-color: @primary; selection-color: #ffffff; }

QPlainTextEdit, QTextEdit, QTextBrowser { background: @log_bg; color: @text; border: 1px solid @border;
    selection-background-color: @primary; selection-color: #ffffff; }

QMenu { background: @panel; color: @text; border: 1px solid @border; }
QMenu::item:selected { background: @primary; color: #ffffff; }

QPushButton, QToolButton { color: @text; background: @button_bg; border: 1px solid @border; padding: 5px 8px; }
QPushButton:hover, QToolButton:hover { background: @button_hover; }
QPushButton:pressed, QToolButton:pressed { background: @button_pressed; }
QPushButton:disabled, QToolButton:disabled { background: @disabled_bg; color: @disabled_fg; }
QPushButton:focus { border: 1px solid @border; }
QFileDialog QToolButton { padding: 1px; min-width: 20px; min-height: 20px; }
QPushButton[kvxStyle="App.TButton"]:disabled, QToolButton[kvxStyle="App.TButton"]:disabled {
    background: @bg; color: @disabled_fg; border: 1px solid @panel_2; }
QPushButton[kvxStyle="Primary.TButton"], QPushButton[kvxStyle="Selected.TButton"] {
    color: #ffffff; background: @primary; border: 1px solid @primary; }
QPushButton[kvxStyle="Primary.TButton"]:hover, QPushButton[kvxStyle="Selected.TButton"]:hover { background: @primary_hover; }
QPushButton[kvxStyle="Primary.TButton"]:pressed, QPushButton[kvxStyle="Selected.TButton"]:pressed { background: @primary_pressed; }
QPushButton[kvxStyle="Primary.TButton"]:disabled { background: @button_pressed; color: @muted; }
QPushButton[kvxStyle="Danger.TButton"] { color: #ffffff; background: @danger; border: 1px solid @danger; }
QPushButton[kvxStyle="Danger.TButton"]:hover { background: @danger_hover; }
QPushButton[kvxStyle="Danger.TButton"]:pressed { background: @danger_pressed; }
QPushButton[kvxStyle="Ready.TButton"] { color: #ffffff; background: @success; border: 1px solid @success; }
QPushButton[kvxStyle="Ready.TButton"]:hover { background: @success; }
QPushButton[kvxStyle="Ready.TButton"]:pressed { background: @button_pressed; }
QPushButton[kvxStyle="Ready.TButton"]:disabled { color: @disabled_fg; }

QRadioButton, QCheckBox { background: transparent; color: @text; spacing: 6px; }
QRadioButton:disabled, QCheckBox:disabled { color: @muted; }
QRadioButton[kvxStyle="Dark.TRadiobutton"]:disabled { color: @disabled_fg; }
QRadioButton::indicator, QCheckBox::indicator { width: 13px; height: 13px; background: @panel; border: 1px solid @border; }
QRadioButton::indicator { border-radius: 7px; }
QRadioButton::indicator:checked, QCheckBox::indicator:checked { background: @primary; border-color: @primary; }
QRadioButton::indicator:disabled, QCheckBox::indicator:disabled { background: @disabled_bg; }

QSplitter::handle { background: @bg; }
)QSS";

}  // namespace

// Builds the sheet in one pass over the template: copy the text up to a token, append that key's
// colour, go on behind the token, and finally copy the tail. With the light table, "QWidget {
// color: @text; }" becomes "QWidget { color: #111827; }". Inserted colours are not searched for
// tokens again, so a table value cannot refer to another key. The result depends only on the table
// passed in, not on the current theme.
QString build_style_sheet(const ColorTable& colors) {
    // Compiled once and kept for later theme switches. The match is greedy, so "@primary_hover" is
    // read as one key and not as "@primary" with a rest. It ends at the first other character,
    // such as a semicolon, space or capital letter, so a new key has to be spelt with lower-case
    // letters, digits and underscores. Group 1 is the key without the @.
    static const QRegularExpression token(QStringLiteral("@([a-z0-9_]+)"));
    // Match offsets count UTF-16 units of this string, so the pieces below must be cut from it and
    // not from the UTF-8 template. It also has to live until the last piece is copied, because the
    // views only point into it.
    const QString text = QString::fromUtf8(kTemplate);
    QString out;
    // Many colours are longer than their tokens, as when "@bg" (3 characters) becomes "#f3f4f6"
    // (7). The extra room only saves reallocations; the string still grows if it is not enough.
    out.reserve(text.size() + 1024);
    // Start of the text not yet copied. Zero makes the first piece begin at the start of the
    // template.
    qsizetype last = 0;
    // Matches come from left to right and do not overlap, so last only moves forward and no piece
    // is copied twice.
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // capturedStart without a group is the position of the @ itself, so the token's sign is
        // left out of the copied piece. The piece is empty when a token directly follows another.
        out += QStringView(text).mid(last, m.capturedStart() - last);
        // The lookup uses find so that an unknown key does not throw here, unlike the at() calls
        // that fill the palette.
        const auto found = colors.find(m.captured(1).toStdString());
        // A missing or empty colour must still leave a value behind, since "background: ;" is not
        // a valid declaration. A misspelt key therefore raises no error and shows up as a part
        // drawn without colour.
        out += (found != colors.end() && !found->second.isEmpty()) ? found->second
                                                                    : QStringLiteral("transparent");
        // One past the token's last character, so the next piece starts with what follows the key,
        // usually the semicolon.
        last = m.capturedEnd();
    }
    // The text behind the last token, at least the closing brace of the last rule, belongs to no
    // match and is added here. In a template without tokens, last would still be 0 and this would
    // copy all of it.
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace kvx::gui
