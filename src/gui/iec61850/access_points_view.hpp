#pragma once
// The access points page: the connected access points of the Communication
// section by subnetwork, with their GSE addresses, and the form of the
// selected one. Every field is checked as it is typed (entry style) and
// written when the user leaves it or presses Return, as one undo step; the
// IED name field renames the local IED (its ConnectedAPs and ExtRef addresses
// follow). The page follows undo, redo and edits of other pages through the
// document's change signal.
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include <kvx/scl/access_point_manager.hpp>
#include <kvx/scl/validation_result.hpp>

#include "iec61850/iec61850_view_controller.hpp"

class QFormLayout;
class QLineEdit;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace kvx::gui {

/// Where a form field's value lives.
enum class ApFieldSource { attribute, address, child };

struct ApFieldSpec {
    const char* label;    // translation key, shown followed by ":"
    ApFieldSource source;
    const char* key;      // attribute name, Address P type or child element
    const char* tooltip;  // translation key (the Ukrainian hint)
};

/// The check of one field of the access point form or (with `gse`) of the
/// GSE form; any other key is valid.
kvx::scl::ValidationResult check_access_point_field(std::string_view key, std::string_view value, bool gse);

class Iec61850AccessPointsFrame : public QWidget, public Iec61850FieldFocus {
    Q_OBJECT
public:
    Iec61850AccessPointsFrame(kvx::scl::Iec61850Config& config, ConfigDocument* document, QWidget* parent = nullptr);
    /// The entries lose their focus while the page goes: nothing is written then.
    ~Iec61850AccessPointsFrame() override;

    /// Selects the local IED's access point and puts the cursor into its IED
    /// name field (after a save refused for the TEMPLATE name); false when
    /// there is no such access point.
    bool focus_ied_name_field();
    bool focus_field(std::string_view field) override;

    QTreeView* tree() const { return tree_; }
    /// The entry of a field of the shown form (by key), or nullptr.
    QLineEdit* entry(std::string_view key) const;

private:
    struct Selection {
        int ap = -1;   // index into records_
        int gse = -1;  // index into the access point's GSEs, -1 for the access point
    };
    struct FormField {
        const ApFieldSpec* spec;
        QLineEdit* entry;
    };

    void reload();
    void fill_tree();
    bool refresh_tree_texts();
    void select(const Selection& selection);
    Selection selection_of(const QStandardItem* item) const;
    void show_form(const Selection& selection);
    void clear_form();
    void load_form_values();
    void validate_all();
    void validate_field(const FormField& field);
    void validate_times();
    void validate_gateway();
    void commit(const FormField& field);
    std::string record_value(const ApFieldSpec& spec) const;
    std::string form_value(std::string_view key) const;
    bool is_local(const kvx::scl::AccessPointRecord& record) const;
    bool read_only(const FormField& field) const;
    const FormField* field(std::string_view key) const;

    kvx::scl::Iec61850Config& config_;
    std::vector<kvx::scl::AccessPointRecord> records_;
    QSplitter* splitter_ = nullptr;
    QTreeView* tree_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QWidget* form_ = nullptr;
    QFormLayout* form_layout_ = nullptr;
    std::vector<FormField> fields_;
    Selection shown_;
    bool committing_ = false;
};

QWidget* make_access_points_view(const Iec61850ViewContext& context);

}  // namespace kvx::gui
