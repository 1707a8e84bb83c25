/*
 * Inspects the protocol files on a device and lets the user choose which protocol stays active,
 * then restores, renames or deletes files on the device to match. A worker runs
 * check_protocol_files, and the DeviceLook it fills is moved into the dialog by show. Clicking a
 * radio button edits the decision inside that look; Apply derives a change plan from it and hands
 * the device work to further workers, whose callbacks return to the dialog. The caller's result
 * must be written before close_dialog, because destroying the dialog ends the event loop in which
 * show waits.
 */
#include "device/status_dialog.hpp"

#include "app/main_frame.hpp"
#include "device/device_controller.hpp"
#include "device/device_text.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/gui_thread.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/modal_window_manager.hpp"
#include "widgets/qtr.hpp"

#include <kvx/device/version_reply.hpp>
#include <kvx/device/device_inspection.hpp>
#include <kvx/protocols/iec61850_protocol.hpp>
#include <kvx/protocols/protocol_registry.hpp>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <cctype>
#include <iostream>

namespace kvx::gui {

namespace {

/// The radio buttons' protocols, in the order shown.
const std::vector<std::pair<std::string, QString>> PROTOCOL_CHOICES = {
    {"iec61850", QStringLiteral("IEC 61850")}, {"iec104", QStringLiteral("IEC 104")}, {"dnp3", QStringLiteral("DNP3")}};

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// bytes above 127 may have as plain char. The result serves comparisons only; device files keep
// their own spelling.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The length test comes first because size() - 4 would wrap around for shorter names. "relay.icd"
// matches, "icd" does not.
bool ends_with_icd(const std::string& name) {
    const std::string u = upper(name);
    return u.size() >= 4 && u.compare(u.size() - 4, 4, ".ICD") == 0;
}

/// Status text and label style of a protocol's row.
std::pair<QString, const char*> state_view(const ProtocolState* s) {
    // The first matching test wins, so the order carries meaning: a bad configuration is reported
    // even if the protocol is also marked configured or enabled, and enabled counts only for a
    // configured one. Supported and configured but not enabled gives the orange "not active".
    if (!s) return {QStringLiteral("-"), "Status.Red.TLabel"};
    if (!s->supported) return {qtr("not supported"), "Status.Red.TLabel"};
    if (s->reason == "bad_configuration") return {qtr("bad configuration"), "Status.Red.TLabel"};
    if (!s->configured) return {qtr("not configured"), "Status.Red.TLabel"};
    if (s->enabled) return {qtr("active"), "Status.Green.TLabel"};
    return {qtr("not active"), "Status.Orange.TLabel"};
}

// The separator is added only once there is text, so {"", "a"} gives "a" without a leading
// separator, while an empty entry in the middle keeps its place. An empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& lines, const char* separator) {
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : separator) + line;
    return out;
}

}  // namespace

// ---- opening, worker half ----------------------------------------------------

DeviceLook StatusDialog::check_protocol_files(MainFrame& main, DeviceController& device) {
    // Starts without decision and service. Every failure below returns the look in that state
    // instead of throwing, and the dialog then shows the device as not available.
    DeviceLook look;
    DeviceFtpClient& ftp = device.ftp();
    DeviceVersionReply versions;
    try {
        FilesWithVersion listing;
        try {
            listing = ftp.list_files_with_version();
        } catch (const DamagedFileSystemError& e) {
            // Formatting erases every file of the device: only with the user's word.
            main.log(kvx::LogLevel::error, e.what());
            if (main.ask_yes_no(kvx::tr("Warning"), kvx::tr(DAMAGED_FILE_SYSTEM_QUESTION))) {
                std::cerr << "Файлова система пошкоджена. Запуск форматування\n";
                ftp.send_format();
                main.log(kvx::LogLevel::warning, kvx::tr("Device file system was formatted"));
            }
            // Rethrown whatever the answer was: there is still no file list to judge, even after a
            // successful format. The outer handler therefore ends this check like any other failed
            // listing.
            throw;
        }
        versions = parse_device_version_reply(listing.version_tokens, 5);
        look.files = std::move(listing.files);
    } catch (const std::exception& e) {
        // Clears both versions so that values of an earlier check do not outlive this failure. The
        // check result is shared with the window, hence the detour to the GUI thread.
        call_on_gui([&] {
            device.device_check_result().set_hex_device_version(std::nullopt);
            device.device_check_result().set_hex_comm_unit(std::nullopt);
        });
        main.set_status(kvx::tr("Device is not available"), kvx::StatusColor::error);
        main.log(kvx::LogLevel::error, device_unavailable_text(device.last_ip_address).toStdString());
        std::cerr << "Device check: " << e.what() << '\n';
        return look;
    }
    call_on_gui([&] {
        device.device_check_result().set_hex_device_version(versions.hex_device_version);
        device.device_check_result().set_hex_comm_unit(versions.hex_comm_unit);
    });

    std::set<std::string> bad;
    // The marker is found in any letter case, which works only as long as CID_BAD_MARKER itself is
    // in capitals.
    const auto marker = std::find_if(look.files.begin(), look.files.end(),
                                     [](const std::string& name) { return upper(name) == CID_BAD_MARKER; });
    if (marker != look.files.end()) {
        bad.insert("iec61850");
        // The name is copied first because erase invalidates the iterator. Taking the marker out
        // of the list keeps it from the check service and from a later restore, and the protocol
        // stays flagged as bad even if deleting the file fails.
        const std::string name = *marker;
        look.files.erase(marker);
        try {
            ftp.delete_file(name);
            main.log(kvx::LogLevel::error, kvx::tr("IEC 61850: bad configuration detected. Marker CID_BAD was deleted."));
        } catch (const std::exception& e) {
            main.log(kvx::LogLevel::error, kvx::tr("Cannot delete CID_BAD") + ": " + e.what());
        }
    }

    const DeviceCheckResult result = call_on_gui([&] { return device.device_check_result(); });
    main.log(kvx::LogLevel::info, kvx::tr("Device") + ": " + result.norm_device_version().value_or("") + " (hex " +
                                      versions.hex_device_version + ") " + kvx::tr("Communication unit") + ": " +
                                      result.norm_comm_unit().value_or("") + " (hex " + versions.hex_comm_unit +
                                      ") RAM: " + versions.ram);

    // Maps a protocol to the template files it needs; only IEC 61850 can get an entry. If the
    // plug-in throws or names no files, the map stays empty and the check still runs.
    std::map<std::string, std::set<std::string>> required;
    try {
        IEC61850Protocol plugin(main);
        auto names = plugin.get_required_template_file_names(result);
        if (!names.empty()) required["iec61850"] = std::move(names);
    } catch (const std::exception& e) {
        main.log(kvx::LogLevel::warning, kvx::tr("Cannot get IEC61850 template files") + ": " + e.what());
    }

    try {
        // The decision is stored before the service is moved into the look, and a throw from check
        // leaves both unset. on_apply relies on this pairing: it tests only the decision and then
        // dereferences the service.
        ProtocolCheckService service(versions.hex_device_version, versions.hex_comm_unit, look.files, bad, required);
        look.decision = service.check();
        look.service.emplace(std::move(service));
    } catch (const std::exception& e) {
        main.log(kvx::LogLevel::error, kvx::tr("Error checking protocol support") + ": " + e.what());
    }
    return look;
}

// ---- opening, GUI half -------------------------------------------------------

StatusDialogResult StatusDialog::show(MainFrame& main, DeviceController& device, DeviceLook look) {
    // The dialog keeps a reference to this local, which stays alive because the function waits in
    // loop.exec. The loop quits on the dialog's destroyed signal, so closing must also delete the
    // dialog or show would not return.
    StatusDialogResult result;
    auto* dialog = new StatusDialog(main, device, std::move(look), result);
    QEventLoop loop;
    connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    const QSize hint = dialog->sizeHint();
    const QRect frame = main.window()->geometry();
    dialog->resize(hint.width() + 150, hint.height());
    dialog->move(frame.x() + (frame.width() - hint.width()) / 2, frame.y() + (frame.height() - hint.height()) / 2);
    // The title bar theme is applied three times shortly after opening. The dialog is the timers'
    // context object, so a timer still pending when the dialog is destroyed does not fire.
    for (int delay : {50, 120, 250})
        QTimer::singleShot(delay, dialog, [dialog] { set_window_titlebar_theme(dialog, is_dark_theme()); });
    ModalWindowManager::open(dialog, main.window());
    loop.exec();
    return result;
}

StatusDialog::StatusDialog(MainFrame& main, DeviceController& device, DeviceLook look, StatusDialogResult& result)
    : QDialog(main.window()), main_(main), device_(device), look_(std::move(look)), result_(result) {
    setObjectName(QStringLiteral("status_dialog"));
    setWindowTitle(qtr("Check and select protocol support"));
    if (!main.icon_path.isEmpty()) setWindowIcon(QIcon(main.icon_path));
    setWindowModality(Qt::ApplicationModal);
    build();
}

void StatusDialog::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    auto* choice = new QGroupBox(qtr("Select the required protocol"), this);
    auto* choice_layout = new QVBoxLayout(choice);
    choice_layout->setContentsMargins(10, 10, 10, 10);
    group_ = new QButtonGroup(this);
    // Buttons start disabled and are enabled at the end of build only for supported protocols, so
    // without a decision none can be chosen.
    for (const auto& [key, title] : PROTOCOL_CHOICES) {
        auto* radio = new QRadioButton(title, choice);
        radio->setObjectName(QString::fromStdString(key));
        radio->setEnabled(false);
        group_->addButton(radio);
        choice_layout->addWidget(radio, 0, Qt::AlignLeft);
        radios_[key] = radio;
        // Reacts to clicked, which setChecked does not emit: preselecting a button in build leaves
        // the decision as the check made it. The key is copied into the lambda, so it does not
        // depend on the loop's binding.
        connect(radio, &QRadioButton::clicked, this, [this, key = key] { on_selection(key); });
    }
    layout->addWidget(choice);

    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("info_line"));
    info_->setWordWrap(true);
    // Amber that reads on either theme's background (the light theme's brown
    // was nearly invisible on the dark one).
    info_->setStyleSheet(is_dark_theme() ? QStringLiteral("color: #e3b341;") : QStringLiteral("color: #7a4f01;"));
    layout->addWidget(info_);
    layout->addSpacing(10);

    auto* results = new QGroupBox(qtr("Results checking device"), this);
    auto* grid = new QGridLayout(results);
    grid->setContentsMargins(10, 10, 10, 10);
    const DeviceCheckResult& check = device_.device_check_result();
    add_row(grid, qtr("Device version"), QString::fromStdString(check.norm_device_version().value_or("-")),
            "Status.Normal.TLabel");
    add_row(grid, qtr("Communication unit"), QString::fromStdString(check.norm_comm_unit().value_or("-")),
            "Status.Normal.TLabel");
    auto* line = new QFrame(results);
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(line, grid->rowCount(), 0, 1, 2);
    if (look_.decision) {
        for (const auto& [key, title] : PROTOCOL_CHOICES) {
            const auto [text, style] = state_view(state_of(key));
            add_row(grid, title, text, style);
        }
    }
    layout->addWidget(results);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addStretch(1);
    cancel_ = new QPushButton(qtr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Neither button may become the dialog's automatic default, since keyPressEvent gives Enter
    // its own meaning.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &StatusDialog::on_cancel);
    bottom->addWidget(cancel_);
    apply_ = new QPushButton(qtr("Apply"), this);
    apply_->setObjectName(QStringLiteral("apply"));
    apply_->setAutoDefault(false);
    set_style_name(apply_, "Primary.TButton");
    connect(apply_, &QPushButton::clicked, this, &StatusDialog::on_apply);
    bottom->addWidget(apply_);
    layout->addLayout(bottom);

    if (look_.decision) {
        for (const auto& [key, radio] : radios_) {
            const ProtocolState* s = state_of(key);
            radio->setEnabled(s && s->supported);
        }
        // Two different facts are kept: selected_ is the preselected protocol, found_active_ says
        // that exactly one was active on the device. With two active ones a button may be
        // preselected while found_active_ stays empty, and Cancel then confirms nothing.
        if (look_.decision->keep_active) {
            selected_ = *look_.decision->keep_active;
            if (look_.decision->active_found.size() == 1) found_active_ = selected_;
            if (auto* radio = this->radio(selected_)) radio->setChecked(true);
        }
        // Has to follow the block above, because found_active_ decides which messages are notes
        // and which are errors.
        log_decision_errors();
    }
    info_->setText(info_text());
}

// Appends below the last row. An empty QGridLayout already reports one row, so the first entry
// lands in row 1 and row 0 stays empty. The label text is also the key in rows_, so status_label
// must be asked with the translated text.
void StatusDialog::add_row(QGridLayout* grid, const QString& label, const QString& status, const char* style) {
    const int row = grid->rowCount();
    auto* name = new QLabel(label, grid->parentWidget());
    name->setWordWrap(true);
    name->setMaximumWidth(320);
    auto* value = new QLabel(status, grid->parentWidget());
    set_style_name(value, style);
    // The name takes the row's free width: aligned in its cell a word-wrapped
    // label shrinks to its narrowest and breaks "Device version" over two
    // lines that the row is too low to show.
    grid->addWidget(name, row, 0);
    grid->addWidget(value, row, 1, Qt::AlignRight);
    grid->setColumnStretch(0, 1);
    rows_[label] = value;
}

// Needs a decision, since it is dereferenced unchecked. Errors are matched to protocols by their
// text: with exactly one active protocol, the "not configured" or "not supported" message of
// another one is a note. Without such a protocol every message remains an error.
void StatusDialog::log_decision_errors() const {
    const ProtocolDecision& d = *look_.decision;
    std::vector<std::string> notes, errors;
    for (const std::string& error : d.errors) {
        bool note = false;
        if (found_active_) {
            // "IEC 61850: protocol is not configured" on a healthy IEC 104 device.
            for (const auto& [key, state] : d.protocol_states)
                if (key != *found_active_ && state.error == error &&
                    (state.reason == "not_configured" || state.reason == "not_supported"))
                    note = true;
        }
        (note ? notes : errors).push_back(error);
    }
    if (!notes.empty()) main_.log_frame->log_info(QString::fromStdString(joined(notes, "\n")));
    if (!errors.empty()) main_.log_frame->log_error(QString::fromStdString(joined(errors, "\n")));
}

// Several active protocols take precedence over everything else the decision holds. With one
// active and kept, its title is shown; otherwise the decision's errors appear one per line, which
// leaves the line empty if there are none.
QString StatusDialog::info_text() const {
    if (!look_.decision) return qtr("Device is not available");
    const ProtocolDecision& d = *look_.decision;
    if (d.active_found.size() > 1)
        return qtr("More than one protocol is enabled. Select which protocol should remain active.");
    if (d.active_found.size() == 1 && d.keep_active)
        return qtr("Detected active protocol") + QStringLiteral(": ") +
               QString::fromStdString(DEVICE_PROTOCOL_TITLES.at(*d.keep_active));
    return QString::fromStdString(joined(d.errors, "\n"));
}

// Points into the look's decision, so the pointer must not be kept beyond it. Callers have to
// handle null, which is the answer whenever the device could not be judged.
const ProtocolState* StatusDialog::state_of(const std::string& key) const {
    return look_.decision ? find_in(look_.decision->protocol_states, key) : nullptr;
}

QRadioButton* StatusDialog::radio(const std::string& key) const {
    const auto it = radios_.find(key);
    return it == radios_.end() ? nullptr : it->second;
}

QLabel* StatusDialog::status_label(const QString& row) const {
    const auto it = rows_.find(row);
    return it == rows_.end() ? nullptr : it->second;
}

// Rebuilds the list of protocols to disable on each click, so switching back and forth leaves
// nothing behind. With iec61850 and iec104 active, choosing iec104 gives to_disable = {iec61850}.
void StatusDialog::on_selection(const std::string& key) {
    selected_ = key;
    if (!look_.decision) return;
    ProtocolDecision& d = *look_.decision;
    d.to_disable.clear();
    if (key.empty()) {
        d.keep_active.reset();
        return;
    }
    d.keep_active = key;
    for (const auto& active : d.active_found)
        if (active != key) d.to_disable.push_back(active);
}

// ---- Apply -------------------------------------------------------------------

void StatusDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        on_apply();
        return;
    }
    // Handled here because QDialog's own Escape calls reject, which would hide the dialog without
    // setting the result or going through close_dialog.
    if (event->key() == Qt::Key_Escape) {
        on_cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void StatusDialog::closeEvent(QCloseEvent* event) {
    // The window is closed by close_dialog only; the close box cancels.
    event->ignore();
    on_cancel();
}

// There is no separate busy flag: both buttons being disabled is the state itself. Code that
// disables them for another reason would also block Cancel and the close box.
bool StatusDialog::working() const { return !closed_ && !apply_->isEnabled() && !cancel_->isEnabled(); }

void StatusDialog::on_cancel() {
    // While Apply's work runs the window waits for its outcome.
    if (closed_ || working()) return;
    // Leaving the dialog keeps the one protocol found active, so this counts as a successful
    // choice without a change. After a failed Apply the files on the device may have been partly
    // altered, and the result is left empty instead.
    if (found_active_ && !apply_failed_) {
        finish_with_success(*found_active_, false);
        return;
    }
    result_ = {};
    if (look_.decision) main_.log_frame->log_warn(qtr("Protocol is not selected"));
    close_dialog();
}

void StatusDialog::on_apply() {
    // A second request while a restore or change runs, or after closing, does nothing.
    if (closed_ || !apply_->isEnabled()) return;
    apply_->setEnabled(false);
    cancel_->setEnabled(false);
    if (!look_.decision) {
        close_dialog();
        return;
    }
    // Shows the warning first and enables the buttons afterwards, so Enter or Escape cannot start
    // a second Apply or a Cancel while the message is open.
    const auto refuse = [this](const char* text) {
        AppMessageBox::showwarning(qtr("Protocol selection"), qtr(text), this);
        apply_->setEnabled(true);
        cancel_->setEnabled(true);
    };
    if (selected_.empty()) return refuse("Select protocol first.");
    const ProtocolState* state = state_of(selected_);
    if (!state || !state->supported) return refuse("Selected protocol is not supported.");
    const auto plan = look_.service->build_change_plan(*look_.decision, selected_);
    // Missing files are restored first, and the restore's success handler works out the plan
    // again. Otherwise an empty plan means the device already matches the choice, and a filled one
    // goes straight to the file changes.
    const bool restore = !state->configured &&
                         (state->reason == "not_configured" || state->reason == "missing_required_files");
    if (restore) run_restore(selected_);
    else if (plan.empty()) finish_with_success(selected_, false);
    else run_protocol_change(selected_, plan);
}

// The worker gets copies of the check result, the file list and the key, and does not touch the
// dialog's members. Only the callbacks use the dialog, which stays open meanwhile because both
// buttons are disabled.
void StatusDialog::run_restore(const std::string& selected) {
    MainFrame& main = main_;
    DeviceFtpClient& ftp = device_.ftp();
    const DeviceCheckResult check = device_.device_check_result();
    const std::vector<std::string> files = look_.files;
    WaitOptions options;
    options.wait_message = qtr("Restoring protocol configuration");
    options.done_message = qtr("Protocol configuration restored successfully");
    options.error_message = qtr("Configuration restore is not possible");
    options.on_success = [this, selected](std::any) {
        // A restore may still leave other files to rename or delete, so success is reported only
        // when no plan remains. The flag is true even then, since the restore has written to the
        // device.
        const auto plan = look_.service->build_change_plan(*look_.decision, selected);
        if (plan.empty()) finish_with_success(selected, true);
        else run_protocol_change(selected, plan);
    };
    options.on_error = [this](const WorkerError&) { error_step(); };
    main.log_frame->run_with_wait(
        [&main, &ftp, check, files, selected]() -> std::any {
            // The restore works on a plug-in of its own: the template it loads
            // never replaces the configuration open in the window, which may
            // hold unsaved changes.
            auto plugin = ProtocolRegistry::create(selected, main);
            if (!plugin->can_restore_default_configuration(check))
                throw std::runtime_error(kvx::tr("Unable to restore configuration: templates are missing"));
            // Only IEC 61850 has this shortcut. If exactly one file is missing and it ends in
            // .icd, that file alone is restored; two missing files, or one of another kind, lead
            // to the full restore below.
            if (auto* iec61850 = dynamic_cast<IEC61850Protocol*>(plugin.get())) {
                const auto missing = iec61850->get_missing_template_files(check, files);
                if (missing.size() == 1 && ends_with_icd(*missing.begin())) {
                    main.log(kvx::LogLevel::info, "IEC61850: missing only ICD file, restoring ICD");
                    iec61850->restore_missing_icd_only(ftp, check);
                    return {};
                }
            }
            plugin->restore_default_configuration(ftp, check);
            return {};
        },
        std::move(options));
}

void StatusDialog::run_protocol_change(const std::string& selected, const std::vector<ChangeStep>& plan) {
    DeviceFtpClient& ftp = device_.ftp();
    WaitOptions options;
    options.wait_message = qtr("Changing protocol");
    options.error_message = qtr("Error changing protocol");
    options.on_success = [this, selected](std::any) { finish_with_success(selected, true); };
    options.on_error = [this](const WorkerError&) { error_step(); };
    // The plan is captured by value because the caller's copy is a local that is gone before the
    // worker ends. Steps run in plan order and the first exception stops the rest; steps already
    // done are not undone.
    main_.log_frame->run_with_wait(
        [&ftp, plan]() -> std::any {
            for (const auto& step : plan) {
                if (step.is_delete) ftp.delete_file(step.name);
                else ftp.rename(step.name, step.new_name);
            }
            return {};
        },
        std::move(options));
}

void StatusDialog::finish_with_success(const std::string& selected, bool changed) {
    // The lookup comes first because at throws for a key without a title, and then neither the
    // shared check result nor the caller's result has been touched.
    const std::string title = DEVICE_PROTOCOL_TITLES.at(selected);
    DeviceCheckResult& check = device_.device_check_result();
    check.current_protocol_id = selected;
    check.current_protocol_title = title;
    result_ = {true, selected, title};
    if (changed)
        main_.log_frame->log_info(qtr("Protocol changed to") + QStringLiteral(": ") + QString::fromStdString(title));
    close_dialog();
}

// Returns the dialog to a usable state, so Apply can be tried again. apply_failed_ is never reset,
// which keeps a later Cancel from reporting the protocol found at opening.
void StatusDialog::error_step() {
    result_ = {};
    apply_failed_ = true;
    // run_with_wait has written the failure's one line.
    apply_->setEnabled(true);
    cancel_->setEnabled(true);
}

void StatusDialog::close_dialog() {
    // Set before closing, so a key press or close event that still arrives finds on_apply and
    // on_cancel returning at once and cannot overwrite the result.
    closed_ = true;
    ModalWindowManager::close(this);
}

}  // namespace kvx::gui
