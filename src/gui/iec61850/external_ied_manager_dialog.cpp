/*
 * Adds external IEDs to a configuration from a device read over MMS or from a file, and removes
 * them. Both ways of adding end in the same runtime import call, whose status decides between a
 * warning and success. Every change sets result_changed and is followed by refill(), which
 * rebuilds the tree from the configuration rather than editing rows. The online path is
 * asynchronous: load_from_device() starts a worker, and apply_online_record() takes the record
 * later if the dialog still exists. run() waits in a local event loop and hands result_changed to
 * the caller.
 */
#include "iec61850/external_ied_manager_dialog.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <cctype>
#include <memory>

#include <kvx/mms/mms_external_ied_reader.hpp>
#include <kvx/scl/external_file_importer.hpp>
#include <kvx/scl/iec61850_config.hpp>

#include "app/main_frame.hpp"
#include "iec61850/external_ied_picker_dialog.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/ip_combo_box.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/modal_window_manager.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr int ACTION_COLUMN = 1;
/// Addresses of devices read online that the settings keep.
constexpr std::size_t EXTERNAL_ADDRESS_HISTORY = 20;

/// Files of substations, many devices each: their IEDs are offered to choose.
bool is_substation_file(const std::filesystem::path& path) {
    // The extension is lowercased before comparing, so "STATION.SCD" counts as a substation file
    // too. The lambda takes unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold.
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".scd" || ext == ".sed" || ext == ".ssd";
}

}  // namespace

// The configuration and the main frame are kept by reference and must outlive the dialog. The
// anchor is used for placing during construction and is not stored.
ExternalIedManagerDialog::ExternalIedManagerDialog(kvx::scl::Iec61850Config& config, MainFrame& app, QWidget* anchor,
                                                   int mms_port)
    : QDialog(app.window()), config_(config), app_(app), mms_port_(mms_port) {
    setWindowTitle(qtr("Manage External IEDs"));
    if (!app.window()->windowIcon().isNull()) setWindowIcon(app.window()->windowIcon());
    set_style_name(this, "Panel.TFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(new QLabel(qtr("External IEDs") + QLatin1Char(':'), this));

    tree = new QTreeWidget(this);
    tree->setColumnCount(2);
    tree->setHeaderLabels({qtr("External IED"), QString()});
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without mouse tracking itemEntered would fire only while a button is held down, and the hand
    // cursor over the action column would not appear on plain hovering.
    tree->setMouseTracking(true);
    // The last section would otherwise stretch over the fixed 80 pixels of the action column; the
    // name column is meant to take the spare width.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(ACTION_COLUMN, QHeaderView::Fixed);
    tree->header()->resizeSection(ACTION_COLUMN, 80);
    layout->addWidget(tree, 1);

    auto* online = new QGroupBox(qtr("Load external IED from device"), this);
    auto* online_row = new QHBoxLayout(online);
    online_row->setContentsMargins(8, 8, 8, 8);
    QStringList history;
    for (const std::string& ip : app.app_settings.ip_address_external) history << q(ip);
    ip_box = new IPComboBox(online, history, app.app_settings.recent_ip_addresses_limit, 15, {},
                            [this] { load_from_device(); });
    online_row->addWidget(ip_box, 1);
    load_button = new QPushButton(qtr("Load from device"), online);
    set_style_name(load_button, "App.TButton");
    online_row->addWidget(load_button);
    layout->addWidget(online);

    auto* bottom = new QHBoxLayout();
    add_button = new QPushButton(qtr("Add from file"), this);
    close_button = new QPushButton(qtr("Close"), this);
    set_style_name(add_button, "App.TButton");
    set_style_name(close_button, "App.TButton");
    bottom->addWidget(add_button, 1);
    bottom->addWidget(close_button, 1);
    layout->addLayout(bottom);

    connect(load_button, &QPushButton::clicked, this, [this] { load_from_device(); });
    connect(add_button, &QPushButton::clicked, this, [this] { add_from_file(); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    // "Remove" is plain cell text, so a click is recognised by its column. The name comes from the
    // item's user data, since the visible text carries the "IED: " prefix. It is copied into a
    // std::string before the call, because remove_ied() ends in refill(), which deletes the items.
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == ACTION_COLUMN && item) remove_ied(item->data(0, Qt::UserRole).toString().toStdString());
    });
    connect(tree, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem*, int column) {
        if (column == ACTION_COLUMN) tree->viewport()->setCursor(Qt::PointingHandCursor);
        else tree->viewport()->unsetCursor();
    });

    // place() works from sizeHint(), so it has to come after the widgets are in the layout.
    refill();
    place(anchor);
    schedule_titlebar_theme(this, {10, 80, 200});
}

// Fixes the size first, since the clamping below needs the final width and height. A hint of 250
// by 200 grows to 290 by 240 and is then raised to the minimum of 300 by 280.
void ExternalIedManagerDialog::place(QWidget* anchor) {
    const QSize wanted = sizeHint() + QSize(40, 40);
    setFixedSize(std::max(wanted.width(), 300), std::max(wanted.height(), 280));
    QPoint at;
    if (anchor) {
        const QPoint bottom_left = anchor->mapToGlobal(QPoint(0, anchor->height()));
        // The offset puts the dialog up and to the left of the anchor's lower left corner: a
        // corner at (900, 700) gives (520, 400).
        at = bottom_left - QPoint(380, 300);
    } else {
        at = app_.window()->frameGeometry().topLeft() - QPoint(500, 200);
    }
    // Kept on the screen the main window is on.
    if (const QScreen* screen = app_.window()->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner std::max keeps the upper bound from falling below the lower one, which
        // std::clamp does not allow. With an area from 0 to 1919 and a width of 300, x may reach
        // 1619. A width of 2000 would give -81, so the bound becomes 0 and the left edge stays
        // visible.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(at);
}

bool ExternalIedManagerDialog::run(kvx::scl::Iec61850Config& config, MainFrame& app, QWidget* anchor, int mms_port) {
    auto* dialog = new ExternalIedManagerDialog(config, app, anchor, mms_port);
    bool changed = false;
    QEventLoop loop;
    // The flag is copied out before the dialog is handed to the window manager, and the dialog is
    // not touched afterwards. Capturing the locals by reference works because loop.exec() keeps
    // this function running until the handler calls quit(). The loop is also the connection's
    // context, so the connection ends with it.
    connect(dialog, &QDialog::finished, &loop, [&] {
        changed = dialog->result_changed;
        ModalWindowManager::close(dialog);
        loop.quit();
    });
    ModalWindowManager::open(dialog, app.window(), dialog->tree);
    loop.exec();
    return changed;
}

// All rows are replaced, so the selection and any item pointers held from before are lost. The
// bare name goes into the user data, where the click handler and remove_ied() look for it.
void ExternalIedManagerDialog::refill() {
    tree->clear();
    for (const kvx::scl::ExternalIedEntry& ied : config_.extref.get_external_ieds()) {
        auto* item = new QTreeWidgetItem(tree, {QStringLiteral("IED: ") + q(ied.name), qtr("Remove")});
        item->setData(0, Qt::UserRole, q(ied.name));
        item->setTextAlignment(ACTION_COLUMN, Qt::AlignCenter);
    }
}

// ---- online ----------------------------------------------------------------------------

void ExternalIedManagerDialog::load_from_device() {
    // Blanks around the address are dropped, and an empty box ends the call without a message.
    const QString ip = ip_box->get().trimmed();
    if (ip.isEmpty()) return;
    app_.log_frame->log_info(qtr("Connecting to external IED {ip} via MMS...").replace(QStringLiteral("{ip}"), ip));
    WaitOptions options;
    options.wait_message = qtr("Loading external IED configuration...");
    // The dialog can be closed while the worker is still reading. The QPointer turns null when the
    // dialog is deleted, and both handlers test it before touching a member.
    QPointer<ExternalIedManagerDialog> self(this);
    options.on_success = [self, ip](std::any result) {
        // The pointer form of any_cast gives null for another type instead of throwing, so the
        // type read() returns must stay RuntimeExternalIed or the result is silently dropped.
        auto* record = std::any_cast<kvx::scl::RuntimeExternalIed>(&result);
        if (self && record) self->apply_online_record(ip, *record);
    };
    options.on_error = [self](const WorkerError& error) {
        if (!self) return;
        self->app_.log_frame->log_error(error.text);
        AppMessageBox::showerror(qtr("Connection failed"), error.text, self);
    };
    // The worker only talks to the device: the record is imported back here.
    const std::string address = ip.toStdString();
    // Address and port are copied into locals so that the worker's lambda captures plain values
    // and no pointer to the dialog.
    const int port = mms_port_;
    app_.log_frame->run_with_wait(
        [address, port]() -> std::any { return kvx::mms::MmsExternalIedReader(address, port).read(); },
        std::move(options));
}

void ExternalIedManagerDialog::apply_online_record(const QString& ip, const kvx::scl::RuntimeExternalIed& record) {
    // A record with neither name nor children is turned away before the configuration is touched.
    // If just one of them is missing, the import call decides.
    if (record.name.empty() && record.children.empty()) {
        AppMessageBox::showwarning(qtr("Import failed"), qtr("External IED was not imported."), this);
        return;
    }
    if (config_.runtime.import_external_ied_runtime(record) != kvx::scl::ExternalImportStatus::imported) {
        AppMessageBox::showwarning(qtr("Import failed"),
                                   qtr("External IED was not imported. It may already exist or device model is empty."),
                                   this);
        return;
    }
    // Reached after a successful import, so addresses that failed to connect or gave no usable
    // record stay out of the history.
    remember_address(ip);
    result_changed = true;
    refill();
    app_.log_frame->log_success(qtr("External IED imported from") + QLatin1Char(' ') + ip + QStringLiteral(": ") +
                                q(record.name));
}

// Moves the address to the front without duplicates: with A, B, C stored, using C again gives C,
// A, B. A new address on a full list of 20 makes 21, and the resize drops the oldest. The list is
// a reference into the settings, so it must be changed before save_settings() runs.
void ExternalIedManagerDialog::remember_address(const QString& ip) {
    auto& list = app_.app_settings.ip_address_external;
    const std::string address = ip.toStdString();
    list.erase(std::remove(list.begin(), list.end(), address), list.end());
    list.insert(list.begin(), address);
    if (list.size() > EXTERNAL_ADDRESS_HISTORY) list.resize(EXTERNAL_ADDRESS_HISTORY);
    app_.save_settings();
    QStringList history;
    for (const std::string& a : list) history << q(a);
    ip_box->set_history(history);
}

// ---- files -----------------------------------------------------------------------------

void ExternalIedManagerDialog::add_from_file() {
    kvx::FileDialogRequest request;
    request.title = kvx::tr("Select external CID/ICD file");
    request.filetypes = {{kvx::tr("IEC61850 files"), "*.cid *.icd *.iid *.scd *.sed *.ssd"}, {kvx::tr("All files"), "*.*"}};
    const auto path = app_.ask_open_file(request);
    if (path) add_from_path(*path);
}

// Parses the file, settles which IEDs to take, then imports them one by one into the open
// configuration. A file that cannot be parsed and one without publishers both end in a warning
// with nothing changed.
void ExternalIedManagerDialog::add_from_path(const std::filesystem::path& path) {
    const QString not_found = qtr("External IED was not imported. GOOSE messages were not found or file is invalid.");
    // One parse serves both the list of publishers and the import.
    std::unique_ptr<kvx::scl::Iec61850Config> source;
    try {
        source = kvx::scl::Iec61850Config::from_file(path);
    } catch (const std::exception& e) {
        const QString text = not_found + QStringLiteral("\n\n") + QString::fromUtf8(e.what());
        app_.log_frame->log_error(QString::fromUtf8(e.what()));
        AppMessageBox::showwarning(qtr("Import failed"), text, this);
        return;
    }
    std::vector<kvx::scl::PublishingIed> publishers = kvx::scl::ExternalFileImporter::list_publishing_ieds(*source);
    if (publishers.empty()) {
        AppMessageBox::showwarning(qtr("Import failed"), not_found, this);
        return;
    }
    std::vector<std::string> names;
    // A .cid file with one publisher is imported without asking, while an .scd file with one
    // publisher still opens the picker. The list is moved into the picker, so publishers must not
    // be read after that call; the other branch reads it unmoved.
    if (publishers.size() > 1 || is_substation_file(path)) {
        names = ExternalIedPickerDialog::run(std::move(publishers), q(path.filename().string()), this);
        // An empty list means the picker was cancelled, so the dialog stays as it was without a
        // message.
        if (names.empty()) return;
    } else {
        names.push_back(publishers.front().name);
    }
    QStringList refused;
    for (const std::string& name : names) {
        const auto record = kvx::scl::ExternalFileImporter::build_runtime_external_ied(*source, name);
        // A refusal concerns one IED and the loop goes on. If the second of three chosen IEDs is
        // refused, the first and third are imported, result_changed is true, and the warning names
        // just the second.
        if (!record || config_.runtime.import_external_ied_runtime(*record) != kvx::scl::ExternalImportStatus::imported) {
            refused << q(name);
            continue;
        }
        result_changed = true;
        app_.log_frame->log_success(qtr("External IED imported from") + QLatin1Char(' ') + q(path.filename().string()) +
                                    QStringLiteral(": ") + q(name));
    }
    // Runs once for the whole batch and before the warning, so the list behind the message box
    // already shows what was imported.
    refill();
    if (!refused.isEmpty())
        AppMessageBox::showwarning(
            qtr("Import failed"),
            qtr("External IED was not imported. It may already exist or device model is empty.") +
                QStringLiteral("\n\n") + refused.join(QStringLiteral(", ")),
            this);
}

// ---- removal ---------------------------------------------------------------------------

void ExternalIedManagerDialog::remove_ied(const std::string& name) {
    if (name.empty()) return;
    // Selects the row in question so that the user sees which IED the confirmation is about. The
    // match is on the stored name, not on the prefixed text.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == q(name))
            tree->setCurrentItem(tree->topLevelItem(i));
    const QString text =
        qtr("Delete external IED '{name}' and related ExtRef/AccessPoint data?").replace(QStringLiteral("{name}"), q(name));
    // Any answer but yes leaves the configuration and result_changed alone; the selection made
    // above remains.
    if (!AppMessageBox::askyesno(qtr("Delete external IED"), text, this)) return;
    config_.extref.delete_external_ied(name);
    result_changed = true;
    refill();
}

}  // namespace kvx::gui
