/*
 * Edits the program settings in a frameless modal window and writes them back only on OK. The
 * constructor fills the boxes from the shared AppSettings; restoring defaults changes just the
 * boxes, so Cancel still discards it. on_ok() collects the contents as text and gives them to the
 * settings in one call. Each way out goes through finish(), whose signal ends the event loop in
 * run() and carries its answer. The count rows and the ports are tied to their settings by index,
 * so the order of the tables matters.
 */
#include "dialogs/settings_dialog.hpp"

#include "theme/theme.hpp"
#include "widgets/fonts.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/modal_window_manager.hpp"
#include "widgets/qtr.hpp"

#include <kvx/device/device_backup_service.hpp>

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QUrl>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kvx::gui {

namespace {

// Ties one count box to its setting: the caption to translate, the rule with range and default,
// and a pointer to the member that supplies the starting value.
struct CountRow {
    const char* label_key;
    const SettingsCountRule* rule;
    int AppSettings::*field;
};

// The row order is also the order of spins_ and of `texts` in on_ok(). Moving a row here without
// moving it there would save a number under another setting; a new row also needs the literal 4 of
// the loops raised.
const CountRow kRows[4] = {
    {"Recent config files count", &RECENT_CONFIG_FILES_RULE, &AppSettings::recent_config_files_limit},
    {"Recent IP addresses count", &RECENT_IP_ADDRESSES_RULE, &AppSettings::recent_ip_addresses_limit},
    {"Device backup storage days", &BACKUP_DEVICE_DAYS_RULE, &AppSettings::backup_device_days},
    {"Update backups count", &UPDATE_BACKUP_RULE, &AppSettings::update_backup_limit},
};

/// The titles of the device ports, in DEVICE_PORT_NAMES order.
const char* const kPortTitles[] = {"FTP", "Modbus", "IEC 61850", "IEC 104", "DNP3"};
// Catches a port added to only one of the two lists, but not a different order, which would put a
// wrong title beside a box.
static_assert(std::size(kPortTitles) == std::size(DEVICE_PORT_NAMES));

/// A number field. A value typed outside the range becomes the nearest
/// allowed one as the field is left (a count typed as 0 becomes 1), as the
/// settings' own rules clamp it; Qt's default would put back the old value.
QSpinBox* number_box(QWidget* parent, int min, int max, int value, int width) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(min, max);
    spin->setValue(value);
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spin->setAlignment(Qt::AlignCenter);
    spin->setMinimumWidth(width);
    return spin;
}

// Shared by the label and the button, so the folder shown is the one that gets opened.
std::filesystem::path backups_folder() {
    return DeviceBackupService::backup_dir(DeviceBackupService::default_root());
}

// Turns a stored action into its row in the combo box, whose items are added in the same order as
// the choices.
int choice_index(const std::string& value) {
    for (std::size_t i = 0; i < UPLOAD_AFTER_ACTION_CHOICES.size(); ++i)
        if (UPLOAD_AFTER_ACTION_CHOICES[i].value == value) return static_cast<int>(i);
    return 0;  // "Show options dialog" for a value not among the choices
}

}  // namespace

// `settings` is held by reference and must outlive the dialog. The window has no frame and so no
// title bar, which is why the title is a label in the layout.
SettingsDialog::SettingsDialog(QWidget* main_window, AppSettings& settings)
    : QWidget(main_window ? main_window->window() : nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Dialog),
      main_window_(main_window),
      settings_(settings) {
    setObjectName(QStringLiteral("settings_dialog"));
    setAttribute(Qt::WA_StyledBackground);
    set_style_name(this, "TFrame");
    // The selector uses the object name set above, so background and border apply to this window
    // alone and not to its child widgets. Renaming the object without changing the selector would
    // lose both.
    setStyleSheet(QStringLiteral("#settings_dialog { background: %1; border: 1px solid %2; }")
                      .arg(get_colors().at("bg"), get_colors().at("border")));
    setFixedWidth(640);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    auto* title = new QLabel(qtr("Program settings"), this);
    title->setFont(ui_font(13, true));
    column->addWidget(title);
    column->addSpacing(12);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(6);
    // Box widths follow the font: at an average of 7 pixels a count box is at least 8 * 7 + 40 =
    // 96 wide, the 40 being added to the digits' room.
    const int char_width = QFontMetrics(font()).averageCharWidth();
    for (int i = 0; i < 4; ++i) {
        form->addWidget(new QLabel(qtr(kRows[i].label_key) + QLatin1Char(':'), this), i, 0);
        spins_[i] = number_box(this, kRows[i].rule->min, kRows[i].rule->max, settings_.*(kRows[i].field),
                               8 * char_width + 40);
        form->addWidget(spins_[i], i, 1, Qt::AlignLeft);
    }
    form->addWidget(new QLabel(qtr("After configuration upload") + QLatin1Char(':'), this), 4, 0);
    upload_action_ = new QComboBox(this);
    // The caption is translated, while the untranslated value travels as item data. on_ok() reads
    // the data, so the saved setting does not depend on the language.
    for (const auto& choice : UPLOAD_AFTER_ACTION_CHOICES)
        upload_action_->addItem(qtr(choice.label_key), QString::fromUtf8(choice.value.data(), choice.value.size()));
    upload_action_->setCurrentIndex(choice_index(settings_.upload_after_action));
    upload_action_->setMinimumWidth(28 * char_width + 30);
    form->addWidget(upload_action_, 4, 1, Qt::AlignLeft);
    form->setColumnStretch(1, 1);
    column->addLayout(form);
    column->addSpacing(12);

    // Where the device listens: its standard ports, or those of a port
    // forwarding or of the device simulator.
    auto* ports = new QGroupBox(qtr("Device ports"), this);
    auto* ports_grid = new QGridLayout(ports);
    ports_grid->setContentsMargins(10, 8, 10, 8);
    ports_grid->setHorizontalSpacing(12);
    ports_grid->setVerticalSpacing(6);
    // A copy, since field() gives access to a port by name and the real settings must stay
    // untouched until OK.
    DevicePorts current = settings_.device_ports;
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        // Three ports to a row, each taking a caption column and a box column. Index 4 gives row 1
        // and column 2, with its box in column 3.
        const int row = static_cast<int>(i / 3), col = static_cast<int>(i % 3) * 2;
        ports_grid->addWidget(new QLabel(QString::fromLatin1(kPortTitles[i]) + QLatin1Char(':'), ports), row, col);
        ports_[i] = number_box(ports, MIN_TCP_PORT, MAX_TCP_PORT, *current.field(DEVICE_PORT_NAMES[i]),
                               7 * char_width + 40);
        ports_[i]->setObjectName(QStringLiteral("port_") + QString::fromLatin1(DEVICE_PORT_NAMES[i].data()));
        ports_grid->addWidget(ports_[i], row, col + 1, Qt::AlignLeft);
    }
    ports_grid->setColumnStretch(5, 1);
    column->addWidget(ports);
    column->addSpacing(12);

    // Where device backups are kept: beside the program, or in the per-user
    // data folder when the program folder cannot be written.
    auto* backups = new QHBoxLayout;
    backups->setSpacing(8);
    backups->addWidget(new QLabel(qtr("Device backups") + QLatin1Char(':'), this));
    const QString folder = QString::fromStdString(backups_folder().string());
    backups_folder_ = new QLabel(this);
    backups_folder_->setObjectName(QStringLiteral("backups_folder"));
    backups_folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The tooltip keeps the full path, as the label itself may show a shortened one.
    backups_folder_->setToolTip(folder);
    backups_folder_->setMinimumWidth(10);
    // With the Ignored policy the label's text has no say in the layout's width, so a long path
    // cannot push the button out of the fixed 640 pixels.
    backups_folder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    backups->addWidget(backups_folder_, 1);
    open_backups_ = new QPushButton(qtr("Open backups folder"), this);
    open_backups_->setAutoDefault(false);
    connect(open_backups_, &QPushButton::clicked, this, &SettingsDialog::open_backups_folder);
    backups->addWidget(open_backups_);
    column->addLayout(backups);
    column->addStretch(1);
    column->addSpacing(18);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* restore = new QPushButton(qtr("Restore default settings"), this);
    auto* cancel = new QPushButton(qtr("Cancel"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok_ = ok;
    set_style_name(ok, "Primary.TButton");
    buttons->addWidget(restore);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(restore, &QPushButton::clicked, this, &SettingsDialog::restore_defaults);
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::on_ok);
    connect(cancel, &QPushButton::clicked, this, &SettingsDialog::on_cancel);

    // Taken once all rows are in the layout; anything added later would be squeezed into this
    // height.
    setFixedHeight(sizeHint().height());
    // The folder is shown whole when it fits, else its end (the part that differs).
    backups_folder_->setText(QFontMetrics(backups_folder_->font())
                                 .elidedText(folder, Qt::ElideLeft,
                                             640 - 28 - open_backups_->sizeHint().width() -
                                                 QFontMetrics(font()).horizontalAdvance(qtr("Device backups")) - 40));
    // Centres over the main window using the sizes fixed above: a window at x = 100 and 1000 wide
    // puts the dialog at 100 + 500 - 320 = 280.
    if (QWidget* top = main_window ? main_window->window() : nullptr) {
        const QRect g = top->frameGeometry();
        move(g.x() + g.width() / 2 - width() / 2, g.y() + g.height() / 2 - height() / 2);
    }
}

// Finds a box by its name in DEVICE_PORT_NAMES, not by its title; an unknown name gives null,
// which the caller has to expect.
QSpinBox* SettingsDialog::port_box(std::string_view name) const {
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (DEVICE_PORT_NAMES[i] == name) return ports_[i];
    return nullptr;
}

void SettingsDialog::open_backups_folder() {
    const std::filesystem::path folder = backups_folder();
    std::error_code ec;
    // The folder may not exist before the first backup, and it has to exist to be opened. One that
    // is already there is no error, and a failure arrives in `ec` instead of as an exception.
    std::filesystem::create_directories(folder, ec);
    const QString shown = QString::fromStdString(folder.string());
    if (ec || !QDesktopServices::openUrl(QUrl::fromLocalFile(shown))) {
        // This dialog has no log of its own, so the message goes to the LogFrame found inside the
        // main window.
        if (auto* log = main_window_ ? main_window_->window()->findChild<LogFrame*>() : nullptr)
            log->log_error(qtr("Cannot open folder") + QStringLiteral(": ") + shown);
    }
}

// Touches only the widgets; the settings change when OK is pressed. The counts take
// restore_default from their rules, and the ports come from a default-constructed DevicePorts.
void SettingsDialog::restore_defaults() {
    for (int i = 0; i < 4; ++i) spins_[i]->setValue(kRows[i].rule->restore_default);
    upload_action_->setCurrentIndex(choice_index("reboot"));
    DevicePorts standard;
    for (std::size_t i = 0; i < ports_.size(); ++i) ports_[i]->setValue(*standard.field(DEVICE_PORT_NAMES[i]));
}

// Passes the values as text, the form SettingsDialogInput takes, and leaves it to
// apply_dialog_input() to bring them into the settings. That happens before finish(), so the
// settings are already updated when run() returns true.
void SettingsDialog::on_ok() {
    SettingsDialogInput input;
    // Same order as kRows, because spins_ was filled from that table.
    std::string* texts[4] = {&input.recent_config_files_limit, &input.recent_ip_addresses_limit,
                             &input.backup_device_days, &input.update_backup_limit};
    for (int i = 0; i < 4; ++i) *texts[i] = spins_[i]->text().toStdString();
    for (std::size_t i = 0; i < ports_.size(); ++i) input.device_ports[i] = ports_[i]->text().toStdString();
    input.upload_after_action = upload_action_->currentData().toString().toStdString();
    settings_.apply_dialog_input(input);
    finish(true);
}

void SettingsDialog::on_cancel() { finish(false); }

// Only the first call counts. `changed` means that OK was pressed: it is true even when no box was
// edited.
void SettingsDialog::finish(bool changed) {
    if (closed_) return;
    closed_ = true;
    emit finished(changed);
    ModalWindowManager::close(this);
}

// A plain QWidget does not close on Escape, so the key is mapped to Cancel here; other keys take
// the usual path.
void SettingsDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        on_cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A close request from the window system counts as Cancel. It is ignored the first time, so that
// finish() can emit the signal run() is waiting for.
void SettingsDialog::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        event->ignore();
        on_cancel();
        return;
    }
    QWidget::closeEvent(event);
}

// Waits in a nested event loop, so the main window keeps painting while the caller is blocked.
bool SettingsDialog::run() {
    bool changed = false;
    QEventLoop loop;
    // The signal is delivered directly within finish(), so the answer is in the local before the
    // window is closed. With `loop` as context the connection does not outlast this function.
    connect(this, &SettingsDialog::finished, &loop, [&](bool c) {
        changed = c;
        loop.quit();
    });
    ModalWindowManager::open(this, main_window_);
    loop.exec();
    return changed;
}

}  // namespace kvx::gui
