#pragma once
// The "External References" page: GOOSE subscriptions of the local device.
// The subscription inputs of the local device are on the left, the GOOSE data
// of one external IED on the right; one signal of each side is paired into an
// ExtRef, and the table below lists the existing pairs with their removal.
// Choosing a signal that already takes part in a pair shows that pair on both
// sides and in the table. A filter field narrows the external tree and the
// table by IED, GOOSE control, dataset or signal text.
//
// Every change (pairing, unpairing, adding or removing an IED in the manager)
// is one step of the document's history; the page reads the engine again
// after every change of the document, undo and redo included.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include <kvx/scl/external_references_manager.hpp>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QTreeView;

namespace kvx::scl {
class Iec61850Config;
}

namespace kvx::gui {

class ConfigDocument;
class ExtRefTableModel;
class ExternalFilterModel;
struct Iec61850ViewContext;
class MainFrame;
class SignalRowModel;

class Iec61850ExternalReferencesFrame : public QWidget {
    Q_OBJECT
public:
    /// `document` is the document object of `config` (its change signal
    /// drives the page); `app` gives the log panel, settings and dialogs.
    Iec61850ExternalReferencesFrame(kvx::scl::Iec61850Config& config, MainFrame& app, ConfigDocument* document,
                                    QWidget* parent = nullptr);
    ~Iec61850ExternalReferencesFrame() override;

    /// Reads the engine again and lays out the trees and the table; the
    /// chosen logical device and external IED stay chosen while they exist.
    void reload();
    /// "Add selected reference to local device": the checks with their
    /// warnings, then one pairing step.
    void add_selected_reference();
    /// Asks, then removes the pair of the table's source row.
    void remove_reference(int table_row);
    /// Opens the IED manager and waits for it.
    void manage_external_ieds();
    /// The Add button is in the ready style.
    bool add_ready() const { return add_ready_; }

    const std::optional<kvx::scl::SignalItem>& local_item() const { return local_item_; }
    const std::optional<kvx::scl::ExternalNode>& external_item() const { return external_item_; }

    // The widgets, for the tests that drive the page as a user does.
    QComboBox* ld_combo = nullptr;
    QComboBox* ied_combo = nullptr;
    QTreeView* local_view = nullptr;
    QTreeView* external_view = nullptr;
    QLineEdit* internal_entry = nullptr;
    QLineEdit* external_entry = nullptr;
    QLineEdit* filter_entry = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* manage_button = nullptr;
    QTableView* table_view = nullptr;
    SignalRowModel* local_model = nullptr;
    SignalRowModel* external_model = nullptr;
    ExtRefTableModel* table_model = nullptr;
    ExternalFilterModel* external_filter = nullptr;
    ExternalFilterModel* table_filter = nullptr;

private:
    void build();
    void fill_local_tree();
    void fill_external_tree();
    void fill_table();
    void apply_filter(const QString& text);
    void on_local_selected();
    void on_external_selected();
    void on_table_selected();
    void on_table_clicked(const QModelIndex& index);
    void focus_reference(const kvx::scl::ExtRefRecord& reference);
    void clear_selected();
    void update_add_button();
    bool is_free_local() const;
    bool is_free_external() const;

    kvx::scl::Iec61850Config& config_;
    MainFrame& app_;
    std::vector<kvx::scl::ExtRefRecord> refs_;
    std::set<std::string> used_internal_;
    std::set<std::string> used_external_;
    std::shared_ptr<const std::vector<kvx::scl::SignalItem>> local_records_;
    std::map<std::string, std::shared_ptr<const std::vector<kvx::scl::ExternalNode>>> external_trees_;
    std::optional<kvx::scl::SignalItem> local_item_;
    std::optional<kvx::scl::ExternalNode> external_item_;
    bool syncing_ = false;
    bool add_ready_ = false;
};

/// The page of the "external_references" section.
QWidget* make_external_references_view(const Iec61850ViewContext& context);

}  // namespace kvx::gui
