/*
 * Builds the visible parts of the main window around one table that maps operation names to
 * actions. The constructor fills the table; the menu and toolbar receive it, while hotkeys look
 * names up through run(). The actions reach the log, device and document through the frame only
 * when they run, so the table can exist before those parts do. The toolbar and workspace must both
 * be created before the language is refreshed, and the menu before the recent-files popup is
 * opened.
 */
#include "app/shell_parts.hpp"

#include <QAbstractButton>
#include <QLayout>

#include <kvx/protocols/base_protocol.hpp>

#include "actions/config_actions_controller.hpp"
#include "actions/unsaved_changes_guard.hpp"
#include "device/device_controller.hpp"
#include "dialogs/memory_map_dialog.hpp"
#include "dialogs/package_builder_command.hpp"
#include "app/main_frame.hpp"
#include "menu/context_menu_support.hpp"
#include "menu/hot_key_manager.hpp"
#include "menu/main_toolbar.hpp"
#include "theme/icons.hpp"
#include "theme/theme.hpp"
#include "tools/scl_validator_window.hpp"
#include "tools/xml_inspector_window.hpp"
#include "app/section_views.hpp"
#include "app/update_flows.hpp"
#include "help/help_links.hpp"
#include "help/help_window.hpp"
#include "document/config_document.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/qtr.hpp"
#include "workspace/start_screen.hpp"
#include "workspace/template_select_dialog.hpp"
#include "workspace/workspace_controller.hpp"

namespace kvx::gui {

namespace {
/// The device operations by command name.
const std::pair<const char*, DeviceOperation> DEVICE_COMMANDS[] = {
    {"on_check", DeviceOperation::check},   {"on_download", DeviceOperation::download},
    {"on_upload", DeviceOperation::upload}, {"on_reboot", DeviceOperation::reboot},
    {"on_factory_reset", DeviceOperation::factory_reset}};
}  // namespace

// The frame is the QObject parent and so deletes this object. The table is built in the body, when
// app_ is already bound, because build_commands() reads it.
ShellParts::ShellParts(MainFrame& app) : QObject(&app), updates(new UpdateFlows(app)), app_(app) {
    commands_ = build_commands();
}

// Links a menu choice to a field of the frame in both directions. The variable keeps a reference,
// so the field must outlive it. Setting only stores the value; applying it is the work of a
// command such as on_mode_lang.
std::shared_ptr<MenuVariable> ShellParts::variable(QString& field) {
    auto v = std::make_shared<MenuVariable>();
    v->get = [&field] { return field; };
    v->set = [&field](const QString& value) { field = value; };
    return v;
}

void ShellParts::not_available(const std::string&) {
    app_.log_frame->log_warn(qtr("Function will be implemented later"));
}

// A name missing from the table ends as a warning in the log rather than an error.
void ShellParts::run(const std::string& operation) {
    const auto it = commands_.find(operation);
    if (it != commands_.end()) it->second();
    else not_available(operation);
}

CommandTable ShellParts::build_commands() {
    // Capturing this local reference by reference binds the lambdas to the frame itself, so they
    // stay valid after the function returns.
    MainFrame& app = app_;
    CommandTable c;
    c["on_load_template"] = [&app] { ConfigActionsController::load_from_template(app); };
    c["on_load"] = [&app] { ConfigActionsController::load_from_file(app); };
    c["on_save"] = [&app] { ConfigActionsController::quick_save_to_file(app); };
    // The current file path is passed on; it is empty when the configuration has no file.
    c["on_save_as"] = [&app] { ConfigActionsController::save_to_file(app, app.config_file_path(), true); };
    c["on_undo"] = [&app] { app.on_undo(); };
    c["on_redo"] = [&app] { app.on_redo(); };
    c["on_excel"] = [&app] { ConfigActionsController::export_config(app, "xlsx"); };
    c["on_close_config"] = [this] { on_close_config(); };
    // One device operation at a time, offered as the toolbar shows it.
    for (const auto& [name, operation] : DEVICE_COMMANDS)
        c[name] = [&app, operation = operation] { app.device->start(operation); };
    // Calling an empty std::function would throw, so a frame without a close callback is left
    // alone.
    c["on_close"] = [&app] {
        if (app.on_close) app.on_close();
    };
    c["on_settings"] = [&app] { app.on_settings(); };
    c["on_about"] = [&app] { app.on_about(); };
    c["on_mode_lang"] = [&app] { app.on_mode_lang(); };
    c["on_check_updates"] = [this] { updates->on_check_updates(); };
    c["on_help"] = [this] { open_help_html(*app_.log_frame); };
    c["on_old_help"] = [this] { HelpWindow::show(&app_, load_help_sections()); };
    // The name is captured by value because the lambda runs long after the loop has ended.
    for (const std::string& document : help_document_operations())
        c[document] = [this, document] { open_help_document(*app_.log_frame, document); };
    c["open_iec61850_scl_validator"] = [&app] { SclValidatorWindow::show(&app, app.app_settings); };
    c["open_xml_inspector"] = [&app] { XmlInspectorWindow::open(&app); };
    // Admin tools act only in admin mode; outside it the shortcut does nothing.
    c["open_iec104_excel_converter"] = [&app] {
        if (app.admin_mode) Generate104Dialog::open(&app);
    };
    c["open_iec104_pkg_builder"] = [&app] {
        if (app.admin_mode) build_template_package(app, TemplatePackageKind::iec104);
    };
    c["open_iec61850_pkg_builder"] = [&app] {
        if (app.admin_mode) build_template_package(app, TemplatePackageKind::iec61850);
    };
    return c;
}

QWidget* ShellParts::create_menu_bar() {
    MenuContext context;
    context.commands = commands_;
    context.not_available = [this](const std::string& op) { not_available(op); };
    context.open_recent_config_file = [this](const std::string& path) { open_recent_config_file(path); };
    // The list is read at each call, so files opened since the menu was built are included.
    context.recent_files = [this] { return app_.app_settings.recent_config_files; };
    context.change_theme = [this](const QString& name) { app_.change_theme(name); };
    context.lang_mode = variable(app_.lang_mode);
    context.theme_mode = variable(app_.theme_mode);
    context.table_mode = variable(app_.table_mode);
    context.palette = [](const QString& key) { return theme_color(key.toStdString()); };
    context.admin_mode = app_.admin_mode;
    // Undo and Redo share this helper and differ only in the member functions passed in. With a
    // document, its own text and state are used; without one, the entry shows the plain translated
    // word and is disabled.
    auto edit_entry = [this](const char* action, bool (ConfigDocument::*can)() const,
                             QString (ConfigDocument::*text)() const) {
        ConfigDocument* doc = app_.document();
        return MenuContext::EditEntry{doc ? (doc->*text)() : qtr(action), doc && (doc->*can)()};
    };
    context.undo_entry = [edit_entry] { return edit_entry("Undo", &ConfigDocument::can_undo, &ConfigDocument::undo_text); };
    context.redo_entry = [edit_entry] { return edit_entry("Redo", &ConfigDocument::can_redo, &ConfigDocument::redo_text); };
    // Only the five device commands can be greyed out here: "on_upload" asks the device controller
    // whether an upload can start, while "on_save" matches no entry and is enabled.
    context.command_enabled = [this](const std::string& operation) {
        for (const auto& [name, device_operation] : DEVICE_COMMANDS)
            if (operation == name) return app_.device->can_start(device_operation);
        return true;
    };
    menu_core = new MenuCore(&app_, std::move(context));
    // The menu is looked up at each right click instead of being stored, so a replaced view is
    // picked up and a null menu_core gives no menu.
    ContextMenuSupport::attach(&app_, [this] { return menu_core ? menu_core->view() : nullptr; });
    return menu_core->view();
}

QWidget* ShellParts::create_toolbar() {
    toolbar = new MainToolbar(&app_, commands_, [this](QWidget* anchor) { open_recent_files_menu(anchor); },
                              app_.icons, app_.app_settings, app_.admin_mode);
    // The frame gets its pointers to the toolbar's widgets here; address_text() reads the address
    // through the first one.
    app_.ip_widget = toolbar->ip_widget();
    app_.FTP_buttons = toolbar->ftp_buttons();
    // Until a device check succeeds only Check and Reboot can be used.
    for (const auto& [key, button] : app_.FTP_buttons)
        button->setEnabled(key == QLatin1String("Check") || key == QLatin1String("Reboot"));
    return toolbar;
}

void ShellParts::create_workspace() {
    // The protocol is fetched through a callback because the frame can replace it: a stored
    // pointer would dangle once on_close_config() resets it.
    workspace = new WorkspaceController(
        app_.workspace_frame, [this] { return app_.protocol(); },
        [this](kvx::BaseProtocol& protocol, const std::string& key, QWidget* content) {
            return open_section_view(app_, protocol, key, content);
        });
    start_screen = new StartScreen(app_.workspace_frame, [this] { return app_.theme_mode; });

    // Hotkeys go through run() by name, so they carry out the same actions as the menu. Each
    // lambda owns a copy of its name.
    HotKeyOperations operations;
    for (const char* name : {"on_load_template", "on_load", "on_save", "on_excel", "open_iec104_excel_converter",
                             "on_check", "on_download", "on_upload", "on_reboot", "on_save_as", "on_help", "on_undo",
                             "on_redo"})
        operations[name] = [this, op = std::string(name)] { run(op); };
    // The manager is attached to the top-level window, not the frame, and is owned by this object.
    // Its second callback opens a section by its position in the vertical menu.
    hotkeys = new HotKeyManager(app_.window(), std::move(operations),
                                [this](int index) { workspace->invoke_vertical_menu_by_index(index); }, this);
    hotkeys->setup();
}

void ShellParts::open_recent_config_file(const std::string& path) {
    // The guard comes first: if the user declines, the open configuration stays as it was.
    if (!UnsavedChangesGuard::confirm_continue(app_)) return;
    ConfigActionsController::load_from_path(app_, path);
}

void ShellParts::open_recent_files_menu(QWidget* anchor) { menu_core->open_recent_files_menu(anchor); }

void ShellParts::on_close_config() {
    if (!UnsavedChangesGuard::confirm_continue(app_)) return;
    // The plug-in and its id must go before set_protocol(), which keeps a live plug-in of the same
    // id along with its data. Closing an open "iec104" configuration without this reset would
    // leave its contents in place.
    app_.protocol_.reset();
    app_.current_protocol_id.reset();
    // The device controller has to drop its link to the old plug-in too, before the new one is
    // set.
    app_.device->forget_active_protocol();
    // Called without arguments, this also clears the source and file path, so a later save does
    // not aim at the closed file.
    app_.mark_config_clean();
    app_.set_protocol("iec104");
    show_start_screen();
    app_.log_frame->log_info(qtr("Configuration closed"));
}

void ShellParts::show_start_screen() {
    // Section pages are cleared first so that the start screen has the workspace to itself.
    workspace->clear_workspace();
    start_screen->show();
}

void ShellParts::refresh_start_screen_if_visible() {
    // A workspace that is not ready means that the start screen is the one showing.
    if (!workspace->ready()) start_screen->refresh();
}

void ShellParts::refresh_language() {
    toolbar->refresh_language();
    workspace->refresh_language();
    // The open section is opened again by its own key so that its page appears in the new
    // language. With no section open there is nothing to repeat.
    if (workspace->ready() && !workspace->active_content().empty()) workspace->open_menu(workspace->active_content());
}

std::optional<ShellHost::TemplateChoice> ShellParts::choose_template(const kvx::ProtocolChoices& choices) {
    auto choice = TemplateSelectDialog::run(&app_, app_, choices);
    // A dismissed dialog gives nullopt; otherwise the two halves of the choice are moved into the
    // host's own type.
    if (!choice) return std::nullopt;
    return ShellHost::TemplateChoice{std::move(choice->first), std::move(choice->second)};
}

}  // namespace kvx::gui
