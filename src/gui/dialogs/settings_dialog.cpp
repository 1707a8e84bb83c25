#include "dialogs/settings_dialog.hpp"

#include "theme/theme.hpp"
#include "widgets/fonts.hpp"
#include "widgets/modal_window_manager.hpp"
#include "widgets/qtr.hpp"

#include <QCloseEvent>
#include <QComboBox>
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

struct CountRow {
    const char* label_key;
    const SettingsCountRule* rule;
    int AppSettings::*field;
};

const CountRow kRows[4] = {
    {"Recent config files count", &RECENT_CONFIG_FILES_RULE, &AppSettings::recent_config_files_limit},
    {"Recent IP addresses count", &RECENT_IP_ADDRESSES_RULE, &AppSettings::recent_ip_addresses_limit},
    {"Device backup storage days", &BACKUP_DEVICE_DAYS_RULE, &AppSettings::backup_device_days},
    {"Update backups count", &UPDATE_BACKUP_RULE, &AppSettings::update_backup_limit},
};

int choice_index(const std::string& value) {
    for (std::size_t i = 0; i < UPLOAD_AFTER_ACTION_CHOICES.size(); ++i)
        if (UPLOAD_AFTER_ACTION_CHOICES[i].value == value) return static_cast<int>(i);
    return 0;  // "Show options dialog" for a value not among the choices
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* main_window, AppSettings& settings)
    : QWidget(main_window ? main_window->window() : nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Dialog),
      main_window_(main_window),
      settings_(settings) {
    setObjectName(QStringLiteral("settings_dialog"));
    setAttribute(Qt::WA_StyledBackground);
    set_style_name(this, "TFrame");
    setStyleSheet(QStringLiteral("#settings_dialog { background: %1; border: 1px solid %2; }")
                      .arg(get_colors().at("bg"), get_colors().at("border")));
    setFixedSize(600, 340);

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
    const int char_width = QFontMetrics(font()).averageCharWidth();
    for (int i = 0; i < 4; ++i) {
        form->addWidget(new QLabel(qtr(kRows[i].label_key) + QLatin1Char(':'), this), i, 0);
        auto* spin = new QSpinBox(this);
        spin->setRange(kRows[i].rule->min, kRows[i].rule->max);
        spin->setValue(settings_.*(kRows[i].field));
        spin->setAlignment(Qt::AlignCenter);
        spin->setMinimumWidth(8 * char_width + 40);
        form->addWidget(spin, i, 1, Qt::AlignLeft);
        spins_[i] = spin;
    }
    form->addWidget(new QLabel(qtr("After configuration upload") + QLatin1Char(':'), this), 4, 0);
    upload_action_ = new QComboBox(this);
    for (const auto& choice : UPLOAD_AFTER_ACTION_CHOICES)
        upload_action_->addItem(qtr(choice.label_key), QString::fromUtf8(choice.value.data(), choice.value.size()));
    upload_action_->setCurrentIndex(choice_index(settings_.upload_after_action));
    upload_action_->setMinimumWidth(28 * char_width + 30);
    form->addWidget(upload_action_, 4, 1, Qt::AlignLeft);
    form->setColumnStretch(1, 1);
    column->addLayout(form);
    column->addStretch(1);
    column->addSpacing(18);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* restore = new QPushButton(qtr("Restore default settings"), this);
    auto* cancel = new QPushButton(qtr("Cancel"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    set_style_name(ok, "Primary.TButton");
    buttons->addWidget(restore);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(restore, &QPushButton::clicked, this, &SettingsDialog::restore_defaults);
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::on_ok);
    connect(cancel, &QPushButton::clicked, this, &SettingsDialog::on_cancel);

    if (QWidget* top = main_window ? main_window->window() : nullptr) {
        const QRect g = top->frameGeometry();
        move(g.x() + g.width() / 2 - 300, g.y() + g.height() / 2 - 170);
    }
}

void SettingsDialog::restore_defaults() {
    for (int i = 0; i < 4; ++i) spins_[i]->setValue(kRows[i].rule->restore_default);
    upload_action_->setCurrentIndex(choice_index("reboot"));
}

void SettingsDialog::on_ok() {
    SettingsDialogInput input;
    std::string* texts[4] = {&input.recent_config_files_limit, &input.recent_ip_addresses_limit,
                             &input.backup_device_days, &input.update_backup_limit};
    for (int i = 0; i < 4; ++i) *texts[i] = spins_[i]->text().toStdString();
    input.upload_after_action = upload_action_->currentData().toString().toStdString();
    settings_.apply_dialog_input(input);
    finish(true);
}

void SettingsDialog::on_cancel() { finish(false); }

void SettingsDialog::finish(bool changed) {
    if (closed_) return;
    closed_ = true;
    emit finished(changed);
    ModalWindowManager::close(this);
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        on_cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsDialog::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        event->ignore();
        on_cancel();
        return;
    }
    QWidget::closeEvent(event);
}

bool SettingsDialog::run() {
    bool changed = false;
    QEventLoop loop;
    connect(this, &SettingsDialog::finished, &loop, [&](bool c) {
        changed = c;
        loop.quit();
    });
    ModalWindowManager::open(this, main_window_);
    loop.exec();
    return changed;
}

}  // namespace kvx::gui
