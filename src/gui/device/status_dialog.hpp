#pragma once
// The modal window of the device check: the device's versions, the state of
// each of its protocols and the choice of the one protocol that stays active.
// Apply (and Return) makes the device match the choice: it restores the
// protocol's configuration from its template when the device has none, then
// renames or deletes files so that exactly the chosen protocol is enabled.
// Cancel (and Escape, and the close box) leaves the device as it is: the check
// then keeps the protocol it found active, when exactly one was and no Apply
// has failed since. Only while an Apply works on the device does the window
// stay until that work ends.
//
// Opening is split in two: the look at the device (FTP listing, version reply,
// protocol decision) runs on the check's worker; the window is built and
// waited for on the GUI thread.
#include <QDialog>

#include <kvx/device/protocol_check_service.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kvx::gui {

class DeviceController;
class MainFrame;

struct StatusDialogResult {
    bool success = false;
    std::optional<std::string> selected_protocol;
    std::optional<std::string> current_protocol_title;
};

/// What the check's worker found on the device.
struct DeviceLook {
    std::vector<std::string> files;  // without the CID_BAD marker
    std::optional<ProtocolCheckService> service;
    std::optional<ProtocolDecision> decision;  // absent: unreachable or not decidable
};

class StatusDialog : public QDialog {
    Q_OBJECT
public:
    /// Worker half of opening: lists the device, deletes a CID_BAD marker,
    /// logs the versions and decides. Fills the versions of the check result.
    static DeviceLook check_protocol_files(MainFrame& main, DeviceController& device);
    /// GUI half: builds the window for `look`, waits until it closes and
    /// answers its result.
    static StatusDialogResult show(MainFrame& main, DeviceController& device, DeviceLook look);

    StatusDialog(MainFrame& main, DeviceController& device, DeviceLook look, StatusDialogResult& result);

    /// Apply and Return end here.
    void on_apply();
    /// Cancel, Escape and the close request end here.
    void on_cancel();

    // Parts, for tests.
    QRadioButton* radio(const std::string& key) const;
    QLabel* info_line() const { return info_; }
    QPushButton* apply_button() const { return apply_; }
    QPushButton* cancel_button() const { return cancel_; }
    /// The status text label of a row ("Device version", "IEC 104", ...).
    QLabel* status_label(const QString& row) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override { on_cancel(); }

private:
    void build();
    void add_row(QGridLayout* grid, const QString& label, const QString& status, const char* style);
    QString info_text() const;
    void on_selection(const std::string& key);
    const ProtocolState* state_of(const std::string& key) const;
    void run_restore(const std::string& selected);
    void run_protocol_change(const std::string& selected, const std::vector<ChangeStep>& plan);
    /// `changed`: the device's files were changed for the selection.
    void finish_with_success(const std::string& selected, bool changed);
    /// Logs the protocols' errors; those that only say another protocol is
    /// not configured or not supported on a device with one active protocol
    /// are information, not errors.
    void log_decision_errors() const;
    /// Apply's work on the device runs: the window waits for it.
    bool working() const;
    /// Apply failed: the failure is logged; the window can be left or tried again.
    void error_step();
    void close_dialog();

    MainFrame& main_;
    DeviceController& device_;
    DeviceLook look_;
    StatusDialogResult& result_;
    std::string selected_;
    bool closed_ = false;
    /// The one protocol found active when the window opened, if exactly one was.
    std::optional<std::string> found_active_;
    /// An Apply failed: what was found on opening may no longer hold.
    bool apply_failed_ = false;
    QButtonGroup* group_ = nullptr;
    std::map<std::string, QRadioButton*> radios_;
    std::map<QString, QLabel*> rows_;
    QLabel* info_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace kvx::gui
