#pragma once
// The device info page: a summary of the local IED (maker, type,
// configuration revision, model), the services it declares, and the SCL file
// actions (ICD, IID export and import, CID without external references). The
// summary follows the document through its change signal.
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "iec61850/iec61850_view_controller.hpp"

class QButtonGroup;
class QLabel;
class QPushButton;
class QTextEdit;

namespace kvx::gui {

/// "2.3.1.x" for "2.3.1"; a value already ending in ".x" stays; empty gives "-".
QString config_revision_text(const std::string& revision);

/// Imports the settings of an IID file the user picks into the configuration
/// and logs the report (summary, then every message at its level). False when
/// cancelled or when the report is not ok.
bool import_iid(MainFrame& app, kvx::scl::Iec61850Config& config);

class Iec61850DeviceInfoFrame : public QWidget {
    Q_OBJECT
public:
    Iec61850DeviceInfoFrame(const Iec61850ViewContext& context, QWidget* parent = nullptr);

    /// The value label of a summary row ("manufacturer", "type", "configRev", "model").
    QLabel* summary_value(const char* key) const;
    QTextEdit* services() const { return services_; }
    /// A file action's button by its text ("Export IID").
    QPushButton* action_button(const QString& text) const;

private:
    void refresh();
    void fill_services();

    MainFrame& app_;
    kvx::IEC61850Protocol& protocol_;
    kvx::scl::Iec61850Config& config_;
    std::vector<std::pair<const char*, QLabel*>> summary_;
    std::vector<QPushButton*> buttons_;
    QButtonGroup* iid_mode_ = nullptr;
    QTextEdit* services_ = nullptr;
};

QWidget* make_device_info_view(const Iec61850ViewContext& context);

}  // namespace kvx::gui
