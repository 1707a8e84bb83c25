/*
 * Describes the menus as plain sections of items and hands itself to the menu bar as the source of
 * that description. get_menu builds everything anew on each call, so translations, recent files,
 * undo texts and enabled states are those of the moment of the call. Commands are resolved by name
 * through command, which falls back to the not_available callback. After a change that the menus
 * must show, rebuild makes the bar start over and can reopen a menu by its translated title.
 */
#include "menu/menu_core.hpp"

#include <filesystem>
#include <tuple>

#include <kvx/core/config_file_rules.hpp>
#include <kvx/core/translate.hpp>

namespace kvx::gui {

namespace {

// The key is looked up at each call, so the result follows the language in force at that moment.
QString t(const char* key) { return QString::fromStdString(kvx::tr(key)); }

struct DocumentItem {
    const char* text;
    const char* operation;
};

}  // namespace

// The palette has to come from the member, since the parameter has been moved from by then.
// context_ is also filled before the bar receives this object as its source.
MenuCore::MenuCore(QWidget* parent, MenuContext context) : QObject(parent), context_(std::move(context)) {
    view_ = new CustomMenuBar(parent, this, context_.palette);
}

// The result can always be called: a missing or empty entry yields a function that reports the
// name, or does nothing without a not_available callback. The name is resolved when the menu is
// built, not when the item is clicked, and the function holds its own copies, so it does not
// depend on this object.
std::function<void()> MenuCore::command(const char* operation) const {
    const auto it = context_.commands.find(operation);
    if (it != context_.commands.end() && it->second) return it->second;
    auto not_available = context_.not_available;
    return [not_available, name = std::string(operation)] {
        if (not_available) not_available(name);
    };
}

// Uses an untitled section merely to collect items. For "/cfg/a/site.104" the item reads
// "site.104" and carries the folder "/cfg/a", which tells files of the same name apart, while the
// command keeps the full path. With no list, or an empty one, a single item with a command that
// does nothing stands in.
std::vector<MenuItem> MenuCore::build_recent_files_items() const {
    MenuSection items;
    const std::vector<std::string> recent = context_.recent_files ? context_.recent_files() : std::vector<std::string>{};
    for (const std::string& path : recent) {
        const std::filesystem::path p(path);
        auto open = context_.open_recent_config_file;
        items.add_command(QString::fromStdString(p.filename().string()),
                          [open, path] {
                              if (open) open(path);
                          },
                          {}, QString::fromStdString(p.parent_path().string()),
                          QString::fromStdString(recent_file_color_key(path)));
    }
    if (recent.empty()) items.add_command(t("No recent config files"), [] {});
    return items.items;
}

std::vector<MenuSection> MenuCore::get_menu() {
    std::vector<MenuSection> menus;

    MenuSection file(t("File"));
    // The accelerator strings repeat keys that HotKeyManager matches on its own, so a changed
    // shortcut has to be changed in both places.
    file.add_command(t("Create"), command("on_load_template"), "Ctrl+N");
    file.add_command(t("Load"), command("on_load"), "Ctrl+O");
    file.add_cascade(t("Recent config files")).items = build_recent_files_items();
    file.add_command(t("Save"), command("on_save"), "Ctrl+S");
    file.add_command(t("Save file as"), command("on_save_as"), "Ctrl+Alt+S");
    file.add_separator();
    file.add_command(t("Close config"), command("on_close_config"));
    file.add_separator();
    file.add_command(t("Exit"), command("on_close"), "Alt+F4");
    menus.push_back(std::move(file));

    MenuSection edit(t("Edit"));
    for (const auto& [entry, operation, accelerator] :
         {std::tuple{&context_.undo_entry, "on_undo", "Ctrl+Z"}, std::tuple{&context_.redo_entry, "on_redo", "Ctrl+Y"}}) {
        // Without a callback the entry comes out with empty text and disabled, the defaults of
        // EditEntry.
        const MenuContext::EditEntry state = *entry ? (*entry)() : MenuContext::EditEntry{};
        edit.add_command(state.text, command(operation), accelerator).enabled = state.enabled;
    }
    menus.push_back(std::move(edit));

    MenuSection device(t("Device"));
    // The answer is stored in the item as a plain flag, so a later change of the device state
    // shows after the next get_menu.
    const auto enabled = [this](const std::string& operation) {
        return !context_.command_enabled || context_.command_enabled(operation);
    };
    for (const auto& [text, operation, accelerator] :
         {std::tuple{"Check", "on_check", "Ctrl+F"}, std::tuple{"Download", "on_download", "Ctrl+D"},
          std::tuple{"Upload", "on_upload", "Ctrl+U"}, std::tuple{"Reboot", "on_reboot", "Ctrl+R"}})
        device.add_command(t(text), command(operation), accelerator).enabled = enabled(operation);
    device.add_separator();
    device.add_command(t("Factory reset"), command("on_factory_reset")).enabled = enabled("on_factory_reset");
    menus.push_back(std::move(device));

    MenuSection report(t("Report"));
    report.add_command(t("to Excel"), command("on_excel"), "Ctrl+E");
    menus.push_back(std::move(report));

    const QString service_title = t("Service");
    MenuSection service(service_title);
    service.add_command(t("menu_Settings"), command("on_settings"));
    // The returned reference is used up before the next item goes into service; keep that order
    // when adding entries.
    MenuSection& language = service.add_cascade(t("Language"));
    // Both language entries run the same command and differ in the value they bind to lang_mode.
    language.add_radiobutton(t("Ukrainian"), context_.lang_mode, "UA", command("on_mode_lang"),
                             t("Ukrainian interface language"), "primary");
    language.add_radiobutton(t("English"), context_.lang_mode, "EN", command("on_mode_lang"),
                             t("English interface language"), "primary");
    MenuSection& style = service.add_cascade(t("Style"));
    for (const auto& [value, label, subtitle] : {std::tuple{"light", "Light", "Light interface theme"},
                                                 std::tuple{"dark", "Dark", "Dark interface theme"}}) {
        // A lambda cannot portably capture a structured binding before C++20, hence the named
        // copy, which the command then owns.
        const QString theme = value;
        style.add_radiobutton(
            t(label), context_.theme_mode, theme,
            [this, theme] {
                if (context_.change_theme) context_.change_theme(theme);
                // Runs after the theme change, so the bar is rebuilt with the change already made.
                // The title is translated at the click and so matches the title that the rebuilt
                // menu gets.
                rebuild(t("Service"));
            },
            t(subtitle), "primary");
    }
    service.add_separator();
    service.add_command(t("XML Inspector"), command("open_xml_inspector"));
    service.add_command(t("IEC 61850 SCL Validator"), command("open_iec61850_scl_validator"));
    service.add_separator();
    service.add_command(t("Check for updates"), command("on_check_updates"));
    menus.push_back(std::move(service));

    MenuSection help(t("Help"));
    help.add_command(t("Help"), command("on_help"), "F1");
    help.add_separator();
    help.add_cascade("IEC 104").add_command(t("IEC 60870-5-104 docs"), command("open_iec104_pdf"));
    MenuSection& iec61850 = help.add_cascade("IEC 61850");
    // Document names go in as they stand, without translation; each is paired with the operation
    // that opens it.
    for (const DocumentItem& doc : {DocumentItem{"TICS (VELT-F, VELT-S, VELT-T, VELT-U)", "open_iec61850_tics_pdf"},
                                    DocumentItem{"PICS (VELT-F, VELT-S, VELT-T, VELT-U)", "open_iec61850_pics_pdf"},
                                    DocumentItem{"PIXIT (VELT-F, VELT-S, VELT-T, VELT-U)", "open_iec61850_pixit_pdf"}})
        iec61850.add_command(doc.text, command(doc.operation));
    iec61850.add_separator();
    for (const DocumentItem& doc : {DocumentItem{"MICS VELT-F", "open_iec61850_mics_f_pdf"},
                                    DocumentItem{"MICS VELT-S", "open_iec61850_mics_s_pdf"},
                                    DocumentItem{"MICS VELT-T", "open_iec61850_mics_t_pdf"},
                                    DocumentItem{"MICS VELT-U", "open_iec61850_mics_u_pdf"}})
        iec61850.add_command(doc.text, command(doc.operation));
    help.add_separator();
    help.add_command("Old help (deprecated)", command("on_old_help"));
    help.add_separator();
    help.add_command(t("About"), command("on_about"));
    menus.push_back(std::move(help));

    // Added last, so the positions of the other menus are the same with and without admin mode.
    if (context_.admin_mode) {
        MenuSection admin(t("Admin"));
        admin.add_command(QString::fromUtf8("IEC104: імпорт з КП(xlsx) в .104"), command("open_iec104_excel_converter"));
        admin.add_command(QString::fromUtf8("IEC104: збір шаблонів в PKG"), command("open_iec104_pkg_builder"));
        admin.add_separator();
        admin.add_command(QString::fromUtf8("IEC61850: збір шаблонів в PKG"), command("open_iec61850_pkg_builder"));
        admin.add_separator();
        // These entries have no operation of their own: the choice lives in table_mode, and the
        // command just rebuilds the bar and reopens this menu.
        for (const auto& [value, label] : {std::pair{"combo", "Комбобокси"}, std::pair{"entry", "Звичайні поля"}})
            admin.add_radiobutton(QString::fromUtf8(label), context_.table_mode, value,
                                  [this] { rebuild(t("Admin")); });
        menus.push_back(std::move(admin));
    }
    return menus;
}

// An empty title rebuilds without reopening anything. The title must be the translated one, as the
// sections carry translated titles.
void MenuCore::rebuild(const QString& open_title) {
    if (view_) view_->rebuild(open_title);
}

// The popup gets a freshly built list, so it does not depend on when the bar was last rebuilt.
void MenuCore::open_recent_files_menu(QWidget* anchor) {
    if (!anchor) {
        rebuild(t("File"));
        return;
    }
    if (view_) view_->open_items_popup_at_widget(anchor, build_recent_files_items());
}

}  // namespace kvx::gui
