#pragma once
// The contents of the menu bar: File, Edit, Device, Report, Service, Help and, in
// admin mode, Admin, with accelerator texts, recent files with their colour markers and
// the language, theme and table-editor choices. Commands are the main window's
// operations, looked up by name.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "custommenu/custom_menu_bar.hpp"

namespace kvx::gui {

/// The main window's operations by name ("on_save", "open_xml_inspector", ...).
using CommandTable = std::map<std::string, std::function<void()>, std::less<>>;

/// What the menus need from the main window.
struct MenuContext {
    CommandTable commands;
    /// Runs for a command name the window does not offer (yet).
    std::function<void(const std::string& operation)> not_available;
    std::function<void(const std::string& path)> open_recent_config_file;
    std::function<std::vector<std::string>()> recent_files;
    std::function<void(const QString& theme_name)> change_theme;
    std::shared_ptr<MenuVariable> lang_mode;   // "UA" / "EN"; the command is on_mode_lang
    std::shared_ptr<MenuVariable> theme_mode;  // "light" / "dark"
    std::shared_ptr<MenuVariable> table_mode;  // "combo" / "entry"
    MenuPalette palette;
    bool admin_mode = false;
    /// The Edit menu's entries as they stand when it opens ("Undo rename
    /// dataset", enabled or not).
    struct EditEntry {
        QString text;
        bool enabled = false;
    };
    std::function<EditEntry()> undo_entry;
    std::function<EditEntry()> redo_entry;
    /// Whether a command can run now (the Device menu's entries follow the
    /// device buttons); without it every entry is enabled.
    std::function<bool(const std::string& operation)> command_enabled;
};

class MenuCore : public QObject, public MenuModelSource {
    Q_OBJECT
public:
    MenuCore(QWidget* parent, MenuContext context);

    CustomMenuBar* view() const { return view_; }
    std::vector<MenuSection> get_menu() override;
    /// Builds the bar again and, with a title, opens that menu again.
    void rebuild(const QString& open_title = {});
    /// The recent files as menu items (or the one "No recent config files" item).
    std::vector<MenuItem> build_recent_files_items() const;
    /// Without an anchor the File menu opens; with one the recent files open
    /// below it.
    void open_recent_files_menu(QWidget* anchor);

private:
    std::function<void()> command(const char* operation) const;

    MenuContext context_;
    CustomMenuBar* view_ = nullptr;
};

}  // namespace kvx::gui
