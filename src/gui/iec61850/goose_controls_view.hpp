#pragma once
// The GOOSE controls page: the GOOSE control blocks of the local IED's LN0s,
// the settings of the shown one and its network address, which lives in the
// GSE of the local ConnectedAP (a block without one offers to create it).
// Every accepted change is written at once as a step of the undo history; the
// address fields are checked with the same rules as on the access points
// page. A warning line names the GOOSE of the document that subscribers could
// not tell apart from a block of the local IED (same MAC and APPID, or same
// GoID).
#include <map>
#include <string>

#include "iec61850/iec61850_view_controller.hpp"
#include "iec61850/report_goose_page.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kvx::gui {

class Iec61850GooseControlsFrame : public ControlBlockPage {
    Q_OBJECT
public:
    Iec61850GooseControlsFrame(kvx::scl::Iec61850Config& config, ConfigDocument* document, LogFrame* log,
                               QWidget* parent = nullptr);

    // The form's fields, for the window's tests.
    QComboBox* dataset_combo() const { return dataset_; }
    /// desc, appID, confRev, or an address key (MAC-Address ... MaxTime).
    QLineEdit* entry(const std::string& key) const;
    QPushButton* create_address_button() const { return create_address_; }
    /// True while the address editor (not the placeholder) is shown.
    bool address_shown() const;
    QLabel* clash_line() const { return clash_line_; }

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
    void on_address_changed(const std::string& key);
    void create_address();
    void fill_address();
    void validate_all();
    void style_times(const std::string& edited);
    void update_clash_line();
    std::string ld_inst() const;
    std::string text_of(const std::string& key) const;

    QComboBox* dataset_ = nullptr;
    std::map<std::string, QLineEdit*> entries_;
    QStackedWidget* address_stack_ = nullptr;
    QPushButton* create_address_ = nullptr;
    QLabel* clash_line_ = nullptr;
};

QWidget* make_goose_controls_view(const Iec61850ViewContext& context);

}  // namespace kvx::gui
