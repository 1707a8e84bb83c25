#pragma once
// The datasets page: the logical nodes of the local IED with their datasets,
// the name of the shown dataset, the local signal tree whose rows carry their
// selection mark against the dataset (ticking a row adds or removes its
// members), the member (FCDA) list with the counter against the device's
// limit, and the functional constraints whose members are written.
//
// Every user command is one step of the document's undo history; the page
// follows undo, redo and the other pages through the document's change
// signal, and a tick only re-marks the rows of one logical node.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include <kvx/scl/dataset_manager.hpp>

#include "iec61850/iec61850_view_controller.hpp"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeView;
class QVBoxLayout;

namespace kvx::gui {

class HoverSelectList;
class SclTreeModel;
class SignalSelectionModel;

/// The label key of a functional constraint ("Status information" for ST);
/// the FC itself for one outside the table.
std::string fc_label_key(const std::string& fc);

/// A dataset whose name cannot be edited and which cannot be deleted.
bool is_protected_dataset_name(const std::string& name);

class Iec61850DatasetsFrame : public QWidget {
    Q_OBJECT
public:
    Iec61850DatasetsFrame(kvx::scl::Iec61850Config& config, ConfigDocument* document, QWidget* parent = nullptr);
    ~Iec61850DatasetsFrame() override;

    // The parts, for the window's tests.
    QTreeView* ln_tree() const { return ln_tree_; }
    QTreeView* signal_tree() const { return signal_tree_; }
    SignalSelectionModel* signal_model() const { return signal_model_; }
    QLineEdit* name_entry() const { return name_entry_; }
    QPushButton* add_button() const { return add_button_; }
    QPushButton* delete_button() const { return delete_button_; }
    HoverSelectList* fcda_list() const { return fcda_list_; }
    QLabel* fcda_label() const { return fcda_label_; }
    QCheckBox* fc_checkbox(const std::string& fc) const;
    QPlainTextEdit* description() const { return description_; }
    /// The shown dataset (its members include those of unticked FCs).
    const kvx::scl::DatasetRecord* current_dataset() const { return dataset_ ? &*dataset_ : nullptr; }

    /// Ticks or unticks a signal tree row (what a click on its mark, a right
    /// click or Space does).
    void toggle(const QModelIndex& signal_row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void fill_ln_tree();
    void select_in_ln_tree(pugi::xml_node element);
    void on_ln_tree_current(const QModelIndex& index);
    void show_ln(pugi::xml_node ln, pugi::xml_node dataset);
    void show_dataset();
    void reset_signal_rows();
    void update_fc_panel();
    void refresh_fcda_list();
    void write_members();
    void after_member_change(const kvx::scl::SignalItem* changed);
    void on_signal_row_selected(const QModelIndex& index);
    void on_fcda_row_selected(int row);
    void remove_fcda_row(int row);
    void on_fc_toggled();
    void add_dataset();
    void rename_dataset();
    void live_check_name();
    void delete_dataset();
    void on_document_changed();
    bool attached(pugi::xml_node node) const;
    std::vector<std::string> dataset_names() const;
    void own_edit(const std::function<void()>& edit);

    kvx::scl::Iec61850Config& config_;
    kvx::scl::DatasetLimits limits_;
    SclTreeModel* ln_model_ = nullptr;
    SignalSelectionModel* signal_model_ = nullptr;

    QSplitter* outer_ = nullptr;
    QSplitter* editor_ = nullptr;
    QTreeView* ln_tree_ = nullptr;
    QLineEdit* name_entry_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QTreeView* signal_tree_ = nullptr;
    QLabel* fcda_label_ = nullptr;
    HoverSelectList* fcda_list_ = nullptr;
    QGroupBox* fc_group_ = nullptr;
    QVBoxLayout* fc_layout_ = nullptr;
    QPlainTextEdit* description_ = nullptr;

    pugi::xml_node current_ln_;
    std::optional<kvx::scl::DatasetRecord> dataset_;
    std::set<std::string> fc_included_;
    std::vector<std::pair<std::string, QCheckBox*>> fc_boxes_;
    std::vector<kvx::scl::FcdaRecord> shown_;  // the members of included FCs, list order
    bool own_edit_ = false;
    bool syncing_ = false;
};

QWidget* make_datasets_view(const Iec61850ViewContext& context);

}  // namespace kvx::gui
