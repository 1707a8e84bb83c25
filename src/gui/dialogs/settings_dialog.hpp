#pragma once
// The program settings dialog: the list limits, the backup counts, what follows
// an upload to the device, the device's ports, and where device backups are
// kept (with a button that opens that folder). Nothing is stored until OK.
#include <kvx/core/app_settings.hpp>

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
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
    /// The port of `name` (DEVICE_PORT_NAMES: "ftp", "modbus", "iec61850", ...).
    QSpinBox* port_box(std::string_view name) const;
    QLabel* backups_folder_label() const { return backups_folder_; }
    QPushButton* open_backups_button() const { return open_backups_; }
    QPushButton* ok_button() const { return ok_; }

    /// Opens the folder new device backups go to (made when missing) with the
    /// desktop's file manager.
    void open_backups_folder();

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
    std::array<QSpinBox*, std::size(DEVICE_PORT_NAMES)> ports_{};
    QLabel* backups_folder_ = nullptr;
    QPushButton* open_backups_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool closed_ = false;
};

}  // namespace kvx::gui
