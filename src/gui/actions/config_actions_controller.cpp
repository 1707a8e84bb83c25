/*
 * Runs the user's open, template, save and export commands against the active protocol plug-in.
 * Loads go through one shared helper that either reuses the active plug-in or fills a fresh one
 * and adopts it on success. After a load or a save, the host is told that the configuration is
 * clean and which file it belongs to, and quick save later writes to that file. Opening through a
 * dialog or a template asks the unsaved-changes guard first, while the path-based load leaves that
 * to its caller. Exceptions from the plug-in are caught here and turned into log lines.
 */
#include "actions/config_actions_controller.hpp"

#include <system_error>

#include <kvx/core/config_file_rules.hpp>
#include <kvx/core/translate.hpp>
#include <kvx/protocols/base_protocol.hpp>
#include <kvx/protocols/protocol_registry.hpp>

#include "actions/recent_files_controller.hpp"
#include "actions/shell_host.hpp"
#include "actions/unsaved_changes_guard.hpp"

namespace kvx::gui {

namespace {

namespace fs = std::filesystem;

// The key is translated and the value goes in as it is, so paths and exception texts belong in the
// second argument.
std::string with_value(std::string_view key, std::string_view value) {
    return tr(key) + ": " + std::string(value);
}

/// A text field of a template item; empty when missing or not a text.
std::string item_text(const TemplateItem& item, const char* key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Uses the non-throwing overload: a path that cannot be examined counts as absent instead of
// raising an exception.
bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Loads into the active plug-in when it serves that protocol (it replaces its
// document only once the new one is read); otherwise into a fresh plug-in that
// becomes active only when loading succeeded. Either way a file or template
// that fails leaves the open configuration, its title and its sections as
// they were.
template <class Load>
void load_with_protocol(ShellHost& app, const std::string& protocol_id, Load&& load) {
    if (BaseProtocol* active = app.protocol(); active && active->protocol_id() == protocol_id) {
        load(*active);
        return;
    }
    // If the load throws, the fresh plug-in is destroyed on the way out and adoption is not
    // reached; the exception goes on to the caller's catch.
    std::unique_ptr<BaseProtocol> fresh = app.create_protocol(protocol_id);
    load(*fresh);
    app.adopt_protocol(std::move(fresh));
}

}  // namespace

void ConfigActionsController::load_from_template(ShellHost& app) {
    if (!UnsavedChangesGuard::confirm_continue(app)) return;
    Host& host = app.host();
    try {
        const ProtocolChoices choices = ProtocolRegistry::template_choices();
        if (choices.empty()) {
            host.show_message(MessageKind::error, tr("Error"), tr("No protocols support template creation"));
            return;
        }
        const auto choice = app.choose_template(choices);
        if (!choice) return;
        load_with_protocol(app, choice->protocol_id,
                           [&](BaseProtocol& protocol) { protocol.load_from_template(choice->item); });
        // A new configuration belongs to no file yet: a quick save must ask for
        // one instead of overwriting the file that was open before.
        host.mark_config_clean();
        host.log_success(tr("Template loaded") + ": " + item_text(choice->item, "model") + " (ver.: " +
                         item_text(choice->item, "fwDevice") + ")");
        // Ask for the plug-in again here: the load may have adopted a new one, so a pointer taken
        // before it could refer to the replaced plug-in.
        app.open_protocol_data(app.protocol()->info().default_section);
    } catch (const std::exception& e) {
        host.log_error(with_value("Не вдалося завантажити шаблон", e.what()));
    }
}

void ConfigActionsController::load_from_file(ShellHost& app) {
    if (!UnsavedChangesGuard::confirm_continue(app)) return;
    FileDialogRequest request;
    request.title = tr("Select config file");
    request.filetypes = ProtocolRegistry::get_open_filetypes();
    const auto recent = RecentFilesController::get(app.host().settings());
    if (!recent.empty()) {
        const fs::path last(recent.front());
        std::error_code ec;
        // The dialog starts at the most recent file only while its folder still exists; otherwise
        // the request keeps its default start.
        if (fs::is_directory(last.parent_path(), ec)) request.initial_name = last.string();
    }
    const auto chosen = app.host().ask_open_file(request);
    if (!chosen) {
        app.host().log_info(tr("File loading cancelled"));
        return;
    }
    load_from_path(app, *chosen);
}

// Does not ask about unsaved edits itself: load_from_file and MainFrame::_on_drop_file run the
// guard before calling it, and a new caller has to do the same.
void ConfigActionsController::load_from_path(ShellHost& app, const fs::path& file_path) {
    const std::string path_text = file_path.string();
    if (!path_exists(file_path)) {
        app.host().log_warn(with_value("Recent config file is missing", path_text));
        // A vanished file is dropped from the recent list, and the menu is rebuilt so that it
        // stops offering the entry.
        RecentFilesController::remove(app.host().settings(), path_text);
        app.rebuild_menu();
        return;
    }
    // The plug-in is chosen by the file's extension alone; its content is first read in the load
    // below.
    const auto protocol_id = ProtocolRegistry::detect_by_extension(file_path);
    if (!protocol_id) {
        app.host().log_error(tr("Unknown config file type"));
        return;
    }
    try {
        load_with_protocol(app, *protocol_id, [&](BaseProtocol& protocol) { protocol.load_from_file(file_path); });
    } catch (const std::exception& e) {
        app.host().log_error(with_value("Invalid or damaged config file", e.what()));
        return;
    }
    // Reached only after a successful load, so a damaged file neither enters the recent list nor
    // becomes the target of quick save.
    RecentFilesController::add(app.host().settings(), path_text);
    app.host().log_success(with_value("Config file loaded", path_text));
    app.open_protocol_data(app.protocol()->info().default_section);
    app.host().mark_config_clean(std::string(CONFIG_SOURCE_FILE), file_path);
    app.rebuild_menu();
}

bool ConfigActionsController::save_to_file(ShellHost& app, std::optional<fs::path> file_path, bool save_as) {
    BaseProtocol* protocol = app.protocol();
    if (!protocol || !protocol->has_data()) {
        app.host().log_error(tr("No data for save to file"));
        return false;
    }
    const std::string& extension = protocol->info().default_extension;
    std::string path;
    // The dialog appears when no path is known or when save_as is set, even if a path was passed;
    // cancelling it returns false, which the guard takes as "do not continue".
    if (!file_path || save_as) {
        FileDialogRequest request;
        request.title = tr("Save as");
        request.default_extension = extension;
        request.filetypes = protocol->get_save_filetypes();
        const auto chosen = app.host().ask_save_file(request);
        if (!chosen) return false;
        path = save_path_from_dialog(chosen->string(), extension);
    } else {
        path = with_default_extension(file_path->string(), extension);
    }

    try {
        // A false result ends the save before anything is marked clean, so the edits still count
        // as unsaved.
        if (!protocol->save_to_file(path)) return false;
    } catch (const std::exception& e) {
        // The plug-in writes atomically: the file on disk is still the previous one.
        app.host().log_error(with_value("Configuration file not saved", e.what()));
        return false;
    }
    // The written path can differ from the one passed in, because the extension rules ran on it.
    // The recent list, the title and the next quick save all take this normalized form.
    const std::string normal = normalize_path(path);
    RecentFilesController::add(app.host().settings(), normal);
    app.host().mark_config_clean(std::string(CONFIG_SOURCE_FILE), normal);
    app.rebuild_menu();
    app.host().log_success(with_value("Configuration file saved", normal));
    return true;
}

bool ConfigActionsController::quick_save_to_file(ShellHost& app) {
    // After a template load no path is stored, so this falls through to the save dialog.
    return save_to_file(app, app.host().config_file_path(), false);
}

// An export is a copy: it leaves the unsaved state, the configuration's file and the recent list
// untouched.
void ConfigActionsController::export_config(ShellHost& app, std::string_view export_format) {
    BaseProtocol* protocol = app.protocol();
    if (!protocol || !protocol->has_data()) {
        app.host().log_error(tr("No data for export"));
        return;
    }
    // Checked before the dialog, so the user is not asked for a file name in a format the plug-in
    // cannot write.
    if (!protocol->supports_export_format(export_format)) {
        app.host().log_warn(protocol->title() + " " + tr("does not support export format") + " " + std::string(export_format));
        return;
    }
    FileDialogRequest request;
    request.title = tr("Select file");
    request.default_extension = protocol->get_export_default_extension(export_format);
    request.filetypes = protocol->get_export_filetypes(export_format);
    const auto chosen = app.host().ask_save_file(request);
    if (!chosen) {
        app.host().log_warn(tr("Export cancelled"));
        return;
    }
    try {
        if (!protocol->export_file(*chosen, export_format)) {
            app.host().log_error(tr("No data for export"));
            return;
        }
    } catch (const std::exception& e) {
        app.host().log_error(with_value("Export error", e.what()));
        return;
    }
    app.host().log_success(tr("Експорт завершено") + ". " + with_value("File", chosen->string()));
}

}  // namespace kvx::gui
