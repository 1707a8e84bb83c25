#pragma once
// "Manage External IEDs": the external IEDs of the document, added from a
// device online over MMS, added from an SCL file of the device (a substation
// file offers its GOOSE publishers to choose from), or removed with every
// subscription and address entry that names them. Each addition and removal
// is one step of the document's history.
//
// The online read runs on a worker thread behind the log panel's wait line;
// the worker touches no document, the record it reads is imported on the GUI
// thread.
#include <filesystem>
#include <string>

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace kvx::scl {
class Iec61850Config;
struct RuntimeExternalIed;
}

namespace kvx::gui {

class IPComboBox;
class MainFrame;

class ExternalIedManagerDialog : public QDialog {
    Q_OBJECT
public:
    /// The MMS port of the devices read online.
    static constexpr int MMS_PORT = 102;

    /// `anchor` is the widget the dialog is placed by (may be null).
    ExternalIedManagerDialog(kvx::scl::Iec61850Config& config, MainFrame& app, QWidget* anchor, int mms_port = MMS_PORT);

    /// Opens the dialog and waits until it is closed; true when an IED was
    /// added or removed.
    static bool run(kvx::scl::Iec61850Config& config, MainFrame& app, QWidget* anchor, int mms_port = MMS_PORT);

    /// "Load from device" (or Return in the address box).
    void load_from_device();
    /// "Add from file": the file chooser, then `add_from_path`.
    void add_from_file();
    /// Imports the chosen file's IED; a file with several GOOSE publishers
    /// (or a substation file) lets the user pick which ones.
    void add_from_path(const std::filesystem::path& path);
    /// Asks, then removes the IED with what refers to it.
    void remove_ied(const std::string& name);
    void refill();

    /// An IED was added or removed while the dialog was open.
    bool result_changed = false;

    QTreeWidget* tree = nullptr;
    IPComboBox* ip_box = nullptr;
    QPushButton* load_button = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* close_button = nullptr;

private:
    void place(QWidget* anchor);
    void apply_online_record(const QString& ip, const kvx::scl::RuntimeExternalIed& record);
    void remember_address(const QString& ip);

    kvx::scl::Iec61850Config& config_;
    MainFrame& app_;
    int mms_port_;
};

}  // namespace kvx::gui
