#pragma once
// The program settings dialog: the list limits, the backup counts and what follows
// an upload to the device. Nothing is stored until OK.
#include <kvx/core/app_settings.hpp>

#include <QWidget>

class QComboBox;
class QSpinBox;

namespace kvx::gui {

class SettingsDialog : public QWidget {
    Q_OBJECT
public:
    SettingsDialog(QWidget* main_window, AppSettings& settings);

    /// Opens the dialog through the modal window manager and waits until it closes;
    /// true when OK stored a change.
    bool run();

    void restore_defaults();
    void on_ok();
    void on_cancel();

    QSpinBox* recent_files_box() const { return spins_[0]; }
    QSpinBox* recent_ips_box() const { return spins_[1]; }
    QSpinBox* backup_days_box() const { return spins_[2]; }
    QSpinBox* update_backups_box() const { return spins_[3]; }
    QComboBox* upload_action_box() const { return upload_action_; }

signals:
    void finished(bool changed);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(bool changed);

    QWidget* main_window_;
    AppSettings& settings_;
    QSpinBox* spins_[4] = {};
    QComboBox* upload_action_ = nullptr;
    bool closed_ = false;
};

}  // namespace kvx::gui
