/*
 * Builds the main window's content and holds the state the file commands work on: the active
 * plug-in, the document that follows its edit history, the unsaved flag and the configuration's
 * file. ConfigActionsController calls back into it to create and adopt plug-ins and to mark the
 * configuration clean, and each such mark refreshes the window title. Language and theme changes
 * walk the widget tree and update widgets by the keys stored in their properties. Settings are
 * gathered from the widgets at shutdown, before the caller writes them to disk.
 */
#include "app/main_frame.hpp"

#include "actions/config_actions_controller.hpp"
#include "actions/unsaved_changes_guard.hpp"
#include "app/app_window.hpp"
#include "app/shell_parts.hpp"
#include "app/update_flows.hpp"
#include "dialogs/settings_dialog.hpp"
#include "device/device_controller.hpp"
#include "document/config_document.hpp"
#include "theme/icons.hpp"
#include "theme/theme.hpp"
#include "widgets/about_dialog.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/fonts.hpp"
#include "widgets/ip_combo_box.hpp"
#include "widgets/language.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/modal_window_manager.hpp"
#include "widgets/qtr.hpp"
#include "widgets/status_bar.hpp"
#include "widgets/tool_tip.hpp"
#include "workspace/workspace_controller.hpp"

#include <kvx/core/constants.hpp>
#include <kvx/core/edit_history.hpp>
#include <kvx/core/paths.hpp>
#include <kvx/core/translate.hpp>
#include <kvx/protocols/protocol_registry.hpp>

#include <QAbstractButton>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>

namespace kvx::gui {

// The window title is captured here as the base for all later titles, so the caller must set it
// before creating the frame.
MainFrame::MainFrame(AppWindow* master_window, AppSettings& settings_record, std::function<void()> close_op,
                     bool admin)
    : QWidget(master_window),
      master(master_window),
      app_settings(settings_record),
      base_title(master_window->windowTitle()),
      on_close(std::move(close_op)),
      admin_mode(admin),
      lang_mode(QString::fromStdString(settings_record.language)),
      theme_mode(QString::fromStdString(settings_record.style)) {
    setObjectName(QStringLiteral("main_frame"));
    // The window fills with the frame.
    auto* outer = new QVBoxLayout(master);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);

    // Dropped files.
    master->on_drop = [this](const QStringList& paths) { _on_drop_file(paths); };

    try {
        set_theme(theme_mode.toStdString(), nullptr, true);
    } catch (const std::invalid_argument& e) {
        // A theme name the program does not know keeps the light theme.
        std::cerr << e.what() << '\n';
        // Taking the name back from the theme module means that the next settings update stores a
        // valid theme instead of the unknown one.
        theme_mode = QString::fromStdString(current_theme());
        set_theme(current_theme(), nullptr, true);
    }
    // The icons are drawn in the theme's icon colour: loaded once the theme is set.
    icons = load_icons();
    device = new DeviceController(*this);
    create_widgets();
    AppMessageBox::set_default_parent(this);
    bind_window_events();

    // These run from the event loop, after the constructor has finished. With the frame as context
    // object, Qt drops a pending call if the frame is destroyed first.
    QTimer::singleShot(500, this, [this] { shell->updates->check_update_status(); });
    QTimer::singleShot(1000, this, &MainFrame::check_templates_on_startup);
    QTimer::singleShot(1000, this, [this] { shell->updates->start_auto_update_check(); });
}

MainFrame::~MainFrame() = default;

// Rows are added from top to bottom, so the order of the calls is the order on screen. The menu
// bar and toolbar may be null, and their rows are then left out.
void MainFrame::create_widgets() {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    menu_bar = create_menu_bar();
    if (menu_bar) layout_->addWidget(menu_bar);

    toolbar = create_toolbar();
    if (toolbar) {
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(10, 10, 10, 10);
        holder->addWidget(toolbar);
        layout_->addLayout(holder);
    }

    // Workspace over the log panel; the sash starts at 90 % of the height.
    paned = new QSplitter(Qt::Vertical, this);
    paned->setObjectName(QStringLiteral("paned"));
    // Neither pane can be dragged down to nothing, so the log stays reachable.
    paned->setChildrenCollapsible(false);
    paned->setHandleWidth(6);
    main_frame = new QWidget(paned);
    main_frame->setObjectName(QStringLiteral("workspace_pane"));
    auto* main_layout = new QVBoxLayout(main_frame);
    main_layout->setContentsMargins(0, 0, 0, 0);
    workspace_frame = new QWidget(main_frame);
    workspace_frame->setObjectName(QStringLiteral("workspace_frame"));
    main_layout->addWidget(workspace_frame);

    auto* log_pane = new QWidget(paned);
    auto* log_layout = new QVBoxLayout(log_pane);
    log_layout->setContentsMargins(10, 5, 10, 5);
    const QFont log_font = mono_font(11);
    log_frame = new LogFrame(log_pane, 50, &log_font);
    log_layout->addWidget(log_frame);
    paned->addWidget(main_frame);
    paned->addWidget(log_pane);
    // When the window grows or shrinks, the workspace takes most of the change and the log little
    // of it.
    paned->setStretchFactor(0, 10);
    paned->setStretchFactor(1, 1);

    auto* paned_holder = new QVBoxLayout;
    paned_holder->setContentsMargins(10, 0, 10, 5);
    paned_holder->addWidget(paned, 1);
    layout_->addLayout(paned_holder, 1);

    statusbar = new StatusBar(this);
    auto* status_holder = new QVBoxLayout;
    status_holder->setContentsMargins(10, 0, 10, 10);
    status_holder->addWidget(statusbar);
    layout_->addLayout(status_holder);

    create_workspace();
    // Delayed because the splitter has no final height until the window has been laid out.
    QTimer::singleShot(100, this, &MainFrame::_init_paned_limits);
    show_start_screen();
}

void MainFrame::_init_paned_limits() {
    const int total = paned->height() - paned->handleWidth();
    // With a height of 1000 and the handle of 6, total is 994, top is 900 and the log gets 94. In
    // a very low window top can exceed total, and the lower bound of 0 keeps the log size from
    // going negative.
    const int top = static_cast<int>(paned->height() * 0.9);
    paned->setSizes({top, std::max(0, total - top)});
}

void MainFrame::bind_window_events() {
    // Only the main window's own events count; its dialogs are separate windows.
    connect(master, &AppWindow::minimized, this, [] { ModalWindowManager::hide_for_minimize(); });
    connect(master, &AppWindow::restored, this,
            [this] { QTimer::singleShot(150, this, [] { ModalWindowManager::restore_after_deiconify(); }); });
    connect(master, &AppWindow::activated, this,
            [this] { QTimer::singleShot(0, this, [] { ModalWindowManager::raise_top(); }); });
}

// ---- configuration state and title -------------------------------------------

void MainFrame::update_window_title() {
    // Without a file the plain base title is shown, even when there are unsaved edits. With a file
    // "a.cfg" the title ends in "a.cfg", followed by " ***" while the configuration is dirty.
    if (!config_file_path_) {
        master->setWindowTitle(base_title);
        return;
    }
    const QString name = QString::fromStdString(config_file_path_->filename().string());
    master->setWindowTitle(base_title + QStringLiteral(" - ") +
                           (config_dirty() ? QStringLiteral(" ") + name + QStringLiteral(" ***") : name));
}

// Unsaved edits have two sources: the flag set by mark_config_dirty and the document's own clean
// state. Either one is enough, and mark_config_clean resets both.
bool MainFrame::config_dirty() const {
    if (config_dirty_) return true;
    ConfigDocument* doc = document();
    return doc && !doc->is_clean();
}

// Keeps document_ in step with the plug-in's current edit history. The same history id means
// nothing to do; a different id, or no history at all, discards the old document and, where there
// is a history, wraps the new one.
void MainFrame::bind_document() const {
    kvx::EditHistory* history = protocol_ ? protocol_->edit_history() : nullptr;
    if (document_ && history && document_->history_id() == history->id()) return;
    // The method is const, but dropping pages and connecting a signal with the frame as receiver
    // both need a non-const frame.
    auto* self = const_cast<MainFrame*>(this);
    // The pages showed the configuration that is gone.
    if (document_ && self->shell && self->shell->workspace) self->shell->workspace->drop_pages();
    document_.reset();
    if (!history) return;
    document_ = std::make_unique<ConfigDocument>(*history);
    // The title follows the document's clean state through this signal, so edits and undo need no
    // title update of their own.
    connect(document_.get(), &ConfigDocument::clean_changed, self, [self] { self->update_window_title(); });
}

void MainFrame::on_undo() {
    if (ConfigDocument* doc = document(); doc && doc->can_undo()) doc->undo();
}

void MainFrame::on_redo() {
    if (ConfigDocument* doc = document(); doc && doc->can_redo()) doc->redo();
}

void MainFrame::mark_config_dirty() {
    config_dirty_ = true;
    update_window_title();
}

// Called without arguments it also forgets the source and the file, which is how a template load
// makes the next quick save ask for a name.
void MainFrame::mark_config_clean(std::optional<std::string> source, std::optional<std::filesystem::path> file_path) {
    config_dirty_ = false;
    if (ConfigDocument* doc = document()) doc->set_clean();
    config_source_ = std::move(source);
    config_file_path_ = std::move(file_path);
    // Has to come last: set_clean may already have refreshed the title through clean_changed while
    // the previous path was still stored.
    update_window_title();
}

void MainFrame::set_protocol(const std::string& protocol_id) {
    // Asking for the protocol that is already active keeps the plug-in together with its data.
    if (current_protocol_id == protocol_id && protocol_) return;
    // Creation comes first, so an unknown id throws while the current plug-in is still in place.
    adopt_protocol(create_protocol(protocol_id));
}

std::unique_ptr<kvx::BaseProtocol> MainFrame::create_protocol(const std::string& protocol_id) {
    return kvx::ProtocolRegistry::create(protocol_id, *this);  // throws for an unknown id
}

void MainFrame::adopt_protocol(std::unique_ptr<kvx::BaseProtocol> protocol) {
    // The argument must not be null, and its id is read before the pointer is moved away. The
    // unsaved flag and file path are not touched here; the load commands settle them with
    // mark_config_clean afterwards.
    current_protocol_id = protocol->protocol_id();
    document_.reset();  // it follows the document of the plug-in that goes
    protocol_ = std::move(protocol);
    set_protocol_menu();
}

// ---- language and theme --------------------------------------------------------

void MainFrame::on_mode_lang() {
    // Read before the rebuild, while the field still holds what the user typed.
    const QString address = ip_widget ? ip_widget->get() : QString();
    // Expects lang_mode to hold the new choice already. A value other than these two is neither
    // applied nor stored, though the texts are still refreshed.
    if (lang_mode == QLatin1String("UA") || lang_mode == QLatin1String("EN")) {
        apply_language(lang_mode.toStdString());
        app_settings.language = lang_mode.toStdString();
    }
    refresh_language();
    // The rebuild may reset the address field: put the typed address back once idle.
    if (!address.isEmpty()) {
        QTimer::singleShot(0, this, [this, address] {
            if (ip_widget) ip_widget->set(address);
        });
    }
}

void MainFrame::refresh_language() {
    rebuild_menu_bar();
    refresh_language_widgets();
    refresh_workspace_language();
    refresh_start_screen_if_visible();
}

// Covers buttons, labels and group boxes; for other widget types it changes nothing and returns
// false.
bool set_widget_text(QWidget* widget, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(text);
    else return false;
    return true;
}

void MainFrame::refresh_language_widgets() {
    // Depth first over everything below the frame; dialogs are separate windows.
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Widgets take part by carrying a translation key in this property. One without it keeps
        // its text, so a new translatable widget needs the property set.
        const QVariant key = w->property("lang_key");
        if (key.isValid() && !key.toString().isEmpty()) set_widget_text(w, qtr(key.toString()));
        const QVariant tip_key = w->property("tooltip_key");
        if (tip_key.isValid() && !tip_key.toString().isEmpty())
            if (ToolTip* tip = ToolTip::of(w)) tip->set_text(qtr(tip_key.toString()));
    }
}

void MainFrame::change_theme(const QString& theme_name) {
    // Goes first because an unknown name throws, as the constructor's handler shows; theme_mode
    // and the stored style then keep their previous values.
    set_theme(theme_name.toStdString(), master, true);
    theme_mode = theme_name;
    app_settings.style = theme_name.toStdString();
    log_frame->refresh_theme();
    refresh_icons();
    refresh_start_screen_if_visible();
}

void MainFrame::refresh_icons() {
    // Loaded again because the images are drawn in the theme's colour, so this must run after
    // set_theme.
    icons = load_icons();
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        const QString name = w->property("icon_name").toString();
        if (name.isEmpty()) continue;
        const auto it = icons.find(name.toStdString());
        // A name absent from the new set leaves the widget with its present icon.
        if (it == icons.end()) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setIcon(button_icon(it->second));
        else if (auto* label = qobject_cast<QLabel*>(w)) label->setPixmap(it->second);
    }
}

// ---- start-up, files, shutdown ------------------------------------------------

void MainFrame::check_templates_on_startup() {
    const std::filesystem::path folder = kvx::templates_dir();
    QStringList missing;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        // A missing folder is reported as a single entry instead of listing each required file.
        missing << QStringLiteral("templates/");
    } else {
        for (auto name : REQUIRED_TEMPLATE_FILES)
            if (!std::filesystem::is_regular_file(folder / std::string(name), ec))
                missing << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    if (missing.isEmpty()) {
        log_frame->log_success(qtr("Templates package verified"));
        return;
    }
    log_frame->log_warn(qtr("Incomplete templates package") + QStringLiteral(" (") +
                        missing.join(QStringLiteral(", ")) + QStringLiteral("). ") +
                        qtr("To restore configurations, update is recommended") + QLatin1Char('.'));
}

void MainFrame::_on_drop_file(const QStringList& paths) {
    // Asked here because load_from_path replaces the configuration without asking.
    if (!confirm_continue()) return;
    if (paths.isEmpty()) return;
    // Only the first of several dropped files is opened.
    QString path = paths.first();
    // Strips one pair of enclosing braces: "{/a b.cfg}" has 10 characters, so the 8 from index 1
    // give "/a b.cfg".
    if (path.startsWith(QLatin1Char('{')) && path.endsWith(QLatin1Char('}'))) path = path.mid(1, path.size() - 2);
    // Checked before the load because load_from_path treats a missing file as a stale recent entry
    // and reports it as such.
    if (!QFileInfo::exists(path)) {
        log_frame->log_error(qtr("File not found") + QStringLiteral(": ") + path);
        return;
    }
    const auto protocol_id = kvx::ProtocolRegistry::detect_by_extension(path.toStdString());
    // Detecting the type here lets the message name the extension, such as ".txt"; load_from_path
    // detects it again for its other callers.
    if (!protocol_id) {
        const QString suffix = QFileInfo(path).suffix();
        log_frame->log_warn(qtr("Unsupported file type") + QStringLiteral(": ") +
                            (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix));
        return;
    }
    ConfigActionsController::load_from_path(*this, std::filesystem::path(path.toStdString()));
}

bool MainFrame::confirm_continue() { return UnsavedChangesGuard::confirm_continue(*this); }

// Changes the settings in memory only; shutdown_application writes the file right after this call.
void MainFrame::update_settings_from_app() {
    if (ip_widget) app_settings.ip_address = ip_widget->get_history_std();
    app_settings.language = lang_mode.toStdString();
    app_settings.style = theme_mode.toStdString();
    app_settings.position = window_position_text(master);
}

// Gives width x height + x + y, for example "1300x850+100+50"; a negative position keeps its sign,
// as in "+-8". The size excludes the window frame while the position includes it, matching what
// Qt's resize and move expect when the geometry is restored.
std::string window_position_text(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QSize size = window->size();
    return std::to_string(size.width()) + "x" + std::to_string(size.height()) + "+" +
           std::to_string(frame.x()) + "+" + std::to_string(frame.y());
}

void MainFrame::on_settings() {
    auto* dialog = new SettingsDialog(this, app_settings);
    // A dialog that was not confirmed ends here: no ports are changed, nothing is saved and the
    // menu stays as it is.
    if (!dialog->run()) return;
    device->use_ports(app_settings.device_ports);
    save_settings();
    // Passing the translated title opens that menu again after the rebuild.
    rebuild_menu(kvx::tr("Service"));
}

void MainFrame::on_about() { (new AboutDialog(this))->show_modal(); }

QString MainFrame::get_app_dir() { return QString::fromStdString(kvx::get_app_dir().string()); }

}  // namespace kvx::gui
