#pragma once
// The report controls page: the report control blocks of the local IED's
// logical nodes and the form of the shown one in four groups (settings, the
// optional fields of a report, its trigger options, how many clients may
// enable it). Every accepted change is written at once as a step of the undo
// history; an invalid number keeps the error style and is not written.
//
// Buffered reports take one client: ticking "Buffered" sets "Max" to 1 and
// locks it in the same step; unticking unlocks it (2 when it was empty).
#include <map>
#include <string>

#include "iec61850/iec61850_view_controller.hpp"
#include "iec61850/report_goose_page.hpp"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace kvx::gui {

class Iec61850ReportControlsFrame : public ControlBlockPage {
    Q_OBJECT
public:
    Iec61850ReportControlsFrame(kvx::scl::Iec61850Config& config, ConfigDocument* document, LogFrame* log,
                                QWidget* parent = nullptr);

    // The form's fields, for the window's tests.
    QComboBox* dataset_combo() const { return dataset_; }
    /// desc, confRev, rptID, intgPd, bufTime, or "max" for RptEnabled.
    QLineEdit* entry(const std::string& key) const;
    /// buffered, indexed, or an OptFields / TrgOps attribute.
    QCheckBox* check(const std::string& key) const;

protected:
    SclTreeNodes load_nodes() const override;
    std::vector<std::string> block_names() const override;
    kvx::scl::ValidationResult check_name(std::string_view name) const override;
    std::pair<bool, int> can_create() const override;
    pugi::xml_node create_block(pugi::xml_node ln, const std::string& name) override;
    void rename_block(const std::string& name) override;
    void delete_block() override;
    void clear_form() override;
    void fill_form() override;

private:
    void build_form();
    void on_setting_changed(const std::string& key);
    void on_child_toggled(const char* child_tag, const std::string& key, bool on);
    void on_max_changed();
    void apply_buffered_state();
    kvx::scl::ValidationResult check_setting(const std::string& key) const;

    QComboBox* dataset_ = nullptr;
    std::map<std::string, QLineEdit*> entries_;
    std::map<std::string, QCheckBox*> checks_;
};

QWidget* make_report_controls_view(const Iec61850ViewContext& context);

}  // namespace kvx::gui
