/*
 * Runs the page on which inputs of the local device are paired with GOOSE signals of external IEDs
 * and existing pairs are removed. reload() reads the engine and fills the combo boxes, both trees
 * and the table, at construction and on each change signal of the document. A selection either
 * brings up a whole existing pair through focus_reference, or leaves a free signal on the other
 * side as the second half of a new pair. The flag syncing_ keeps the selection handlers from
 * answering selections that focus_reference makes.
 */
#include "iec61850/external_references_frame.hpp"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include <kvx/scl/iec61850_config.hpp>

#include "app/main_frame.hpp"
#include "document/config_document.hpp"
#include "iec61850/external_ied_manager_dialog.hpp"
#include "iec61850/external_reference_models.hpp"
#include "iec61850/iec61850_view_controller.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {

using kvx::scl::ExternalNode;
using kvx::scl::ExternalNodeKind;
using kvx::scl::ExtRefRecord;
using kvx::scl::SignalItem;
using kvx::scl::SignalKind;
using kvx::scl::SignalUse;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QTreeView* make_tree(QWidget* parent) {
    auto* view = new QTreeView(parent);
    view->setHeaderHidden(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setUniformRowHeights(true);
    return view;
}

QLineEdit* read_only_entry(QWidget* parent) {
    auto* entry = new QLineEdit(parent);
    entry->setReadOnly(true);
    return entry;
}

bool is_attribute(SignalKind kind) { return kind == SignalKind::da || kind == SignalKind::bda; }
bool is_attribute(ExternalNodeKind kind) { return kind == ExternalNodeKind::da || kind == ExternalNodeKind::bda; }

/// Chooses `text` in the box when it is listed, else the first entry; no signal.
void choose(QComboBox* box, const QString& text) {
    // Blocked because the boxes' change handlers clear selections and fill trees. Callers
    // therefore have to fill the tree themselves afterwards. An empty box ends at -1.
    const QSignalBlocker block(box);
    const int at = box->findText(text);
    box->setCurrentIndex(at >= 0 ? at : (box->count() > 0 ? 0 : -1));
}

/// The source row of a view's selection through its proxy (if any).
QModelIndex selected_source(QTreeView* view) {
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    // SignalRowModel::row() reads the index's internal pointer as its own row, so a proxy index
    // must not reach it.
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(view->model())) return proxy->mapToSource(rows.first());
    return rows.first();
}

// An invalid index, which mapFromSource also gives for a row that the filter hides, leaves the
// present selection alone. Parents are opened first so that the row can be scrolled to.
void select_row(QAbstractItemView* view, const QModelIndex& index) {
    if (!index.isValid()) return;
    if (auto* tree = qobject_cast<QTreeView*>(view))
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree->expand(up);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
}

}  // namespace

// build() has to come first, as reload() writes into the widgets and models it makes. config and
// app are kept by reference and must outlive the page. With a null document no change signal is
// connected, so edits do not lay the page out again by themselves.
Iec61850ExternalReferencesFrame::Iec61850ExternalReferencesFrame(kvx::scl::Iec61850Config& config, MainFrame& app,
                                                                 ConfigDocument* document, QWidget* parent)
    : QWidget(parent), config_(config), app_(app) {
    build();
    if (document) connect(document, &ConfigDocument::changed, this, [this] { reload(); });
    reload();
}

Iec61850ExternalReferencesFrame::~Iec61850ExternalReferencesFrame() = default;

void Iec61850ExternalReferencesFrame::build() {
    set_style_name(this, "Panel.TFrame");
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 10);

    auto* columns = new QHBoxLayout();
    columns->setSpacing(4);
    auto column = [&](const char* heading, QComboBox*& combo, QTreeView*& view, const char* address_label,
                      QLineEdit*& entry) {
        auto* box = new QVBoxLayout();
        auto* header = new QHBoxLayout();
        header->addWidget(new QLabel(qtr(heading) + QLatin1Char(':'), this));
        combo = new QComboBox(this);
        combo->setEditable(false);
        header->addWidget(combo);
        header->addStretch(1);
        box->addLayout(header);
        view = make_tree(this);
        box->addWidget(view, 1);
        box->addWidget(new QLabel(qtr(address_label) + QLatin1Char(':'), this));
        entry = read_only_entry(this);
        box->addWidget(entry);
        columns->addLayout(box, 1);
    };
    column("Local Device", ld_combo, local_view, "Selected Internal Address", internal_entry);
    column("External IED", ied_combo, external_view, "Selected External Address", external_entry);
    ld_combo->setMinimumContentsLength(18);
    ld_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ied_combo->setMinimumContentsLength(18);
    ied_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    page->addLayout(columns, 3);

    auto* actions = new QHBoxLayout();
    add_button = new QPushButton(qtr("Add selected reference to local device"), this);
    actions->addWidget(add_button);
    actions->addSpacing(24);
    actions->addWidget(new QLabel(qtr("Filter") + QLatin1Char(':'), this));
    filter_entry = new QLineEdit(this);
    filter_entry->setClearButtonEnabled(true);
    filter_entry->setMinimumWidth(260);
    filter_entry->setPlaceholderText(qtr("IED, GOOSE control, dataset or signal"));
    actions->addWidget(filter_entry, 1);  // the room between the buttons, so the hint shows whole
    actions->addSpacing(24);
    manage_button = new QPushButton(qtr("Manage External IEDs"), this);
    actions->addWidget(manage_button);
    page->addLayout(actions);

    auto* group = new QGroupBox(qtr("Selected Device External Reference List"), this);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->setContentsMargins(6, 6, 6, 6);
    table_view = new QTableView(group);
    table_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_view->setSelectionMode(QAbstractItemView::SingleSelection);
    table_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_view->verticalHeader()->hide();
    // Without tracking, the entered signal would come only while a mouse button is held, and the
    // cursor would not change over the Remove cells.
    table_view->setMouseTracking(true);
    group_layout->addWidget(table_view);
    page->addWidget(group, 2);

    // The external tree and the table sit behind filter models; the local tree shows its model
    // directly, so the filter field does not touch it. Later fills reset these models in place.
    // The selection models that setModel creates, and the connections made to them below,
    // therefore stay in force; connecting before setModel would miss them.
    local_model = new SignalRowModel(this);
    local_view->setModel(local_model);
    external_model = new SignalRowModel(this);
    external_filter = new ExternalFilterModel(external_model, this);
    external_view->setModel(external_filter);
    table_model = new ExtRefTableModel(this);
    table_filter = new ExternalFilterModel(table_model, this);
    table_filter->setRecursiveFilteringEnabled(false);
    table_view->setModel(table_filter);
    QHeaderView* columns_header = table_view->horizontalHeader();
    columns_header->setSectionResizeMode(0, QHeaderView::Stretch);
    columns_header->setSectionResizeMode(1, QHeaderView::Stretch);
    columns_header->setSectionResizeMode(ExtRefTableModel::ACTION_COLUMN, QHeaderView::Fixed);
    columns_header->resizeSection(ExtRefTableModel::ACTION_COLUMN, 80);
    columns_header->setStretchLastSection(false);

    // Reached when the user picks a device, since the page's own changes to the box are blocked.
    // Both chosen signals are dropped, but only the local tree depends on this box and is filled
    // again.
    connect(ld_combo, &QComboBox::currentIndexChanged, this, [this] {
        clear_selected();
        fill_local_tree();
        update_add_button();
    });
    // The local choice survives a change of IED, so an input can be picked first and its source
    // looked up in several IEDs.
    connect(ied_combo, &QComboBox::currentIndexChanged, this, [this] {
        external_item_.reset();
        external_entry->clear();
        fill_external_tree();
        update_add_button();
    });
    connect(local_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { on_local_selected(); });
    connect(external_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { on_external_selected(); });
    connect(table_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { on_table_selected(); });
    connect(table_view, &QTableView::clicked, this, [this](const QModelIndex& index) { on_table_clicked(index); });
    connect(table_view, &QTableView::entered, this, [this](const QModelIndex& index) {
        if (index.column() == ExtRefTableModel::ACTION_COLUMN) table_view->viewport()->setCursor(Qt::PointingHandCursor);
        else table_view->viewport()->unsetCursor();
    });
    connect(filter_entry, &QLineEdit::textChanged, this, [this](const QString& text) { apply_filter(text); });
    connect(add_button, &QPushButton::clicked, this, [this] { add_selected_reference(); });
    connect(manage_button, &QPushButton::clicked, this, [this] { manage_external_ieds(); });
    // The trees measure their (uniform) row height on the first layout, which
    // the constructor already does: the theme's row height must be known by then.
    ensurePolished();
}

// ---- reading the engine --------------------------------------------------------------

void Iec61850ExternalReferencesFrame::reload() {
    // The used addresses are collected before the trees are filled, since the rows take their
    // marks from them. The names in the boxes are read before clearing and looked up again
    // afterwards, so a reload keeps the chosen device and IED while they are still listed. The
    // boxes are blocked meanwhile, as their handlers would fill trees from a half-read state.
    const kvx::scl::ExternalReferencesManager& extref = config_.extref;
    refs_ = extref.get_existing_ext_refs();
    used_internal_.clear();
    used_external_.clear();
    for (const ExtRefRecord& r : refs_) {
        used_internal_.insert(r.internalAddress);
        used_external_.insert(r.externalAddress);
    }

    // Held by shared pointer: the rows in the model point into the previous records and share
    // their ownership, so those stay alive until fill_local_tree puts new rows in.
    auto local = std::make_shared<const std::vector<SignalItem>>(extref.get_local_extref_signal_tree());
    const QString chosen_ld = ld_combo->currentText();
    {
        const QSignalBlocker block(ld_combo);
        ld_combo->clear();
        for (const SignalItem& ied : *local)
            for (const SignalItem& ld : ied.children)
                if (ld.kind == SignalKind::ldevice) ld_combo->addItem(q(ld.name));
    }
    choose(ld_combo, chosen_ld);
    local_records_ = std::move(local);

    external_trees_.clear();
    const QString chosen_ied = ied_combo->currentText();
    {
        const QSignalBlocker block(ied_combo);
        ied_combo->clear();
        for (const kvx::scl::ExternalIedEntry& ied : extref.get_external_ieds()) {
            if (external_trees_.count(ied.name)) continue;
            // Read for each external IED and not just the chosen one, because fill_table looks up
            // the publishers of all subscriptions.
            external_trees_[ied.name] =
                std::make_shared<const std::vector<ExternalNode>>(extref.get_external_goose_tree(ied.name));
            ied_combo->addItem(q(ied.name));
        }
    }
    choose(ied_combo, chosen_ied);

    clear_selected();
    fill_local_tree();
    fill_external_tree();
    fill_table();
    update_add_button();
}

void Iec61850ExternalReferencesFrame::fill_local_tree() {
    // The reset empties the selection without a choice by the user, so the handler must not run.
    // It also closes all branches, hence the expansion afterwards.
    const QSignalBlocker block(local_view->selectionModel());
    local_model->set_rows(local_input_rows(local_records_, ld_combo->currentText().toStdString(), used_internal_,
                                           [this](const SignalItem& item) { return config_.extref.internal_address(item); }));
    local_view->expandToDepth(local_model->rows().open_depth);
}

void Iec61850ExternalReferencesFrame::fill_external_tree() {
    const QSignalBlocker block(external_view->selectionModel());
    const auto tree = external_trees_.find(ied_combo->currentText().toStdString());
    // An empty box, or a name without a tree, gets an empty vector instead of a null pointer,
    // because external_goose_rows dereferences what it is given.
    external_model->set_rows(external_goose_rows(
        tree == external_trees_.end() ? std::make_shared<const std::vector<ExternalNode>>() : tree->second,
        used_external_));
    external_view->expandToDepth(external_model->rows().open_depth);
}

void Iec61850ExternalReferencesFrame::fill_table() {
    // The GOOSE control and dataset that publish each subscribed signal, so
    // that the filter finds a pair by them too.
    std::map<std::string, QString> publisher;
    for (const auto& [name, tree] : external_trees_) {
        // The rows are built only for their filter texts, so no used addresses are given and the
        // marks mean nothing here. The texts are copied, since the rows go away at the end of each
        // turn. Of two entries with the same address the first is kept.
        SignalRows rows = external_goose_rows(tree, {});
        for (const auto& [address, row] : rows.by_address) publisher.emplace(address, row->filter_text);
    }
    std::vector<ExtRefRow> rows;
    rows.reserve(refs_.size());
    for (const ExtRefRecord& r : refs_) {
        const auto source = publisher.find(r.externalAddress);
        QString filter = q(r.iedName) + QLatin1Char(' ') + q(r.internalAddress) + QLatin1Char(' ') + q(r.externalAddress);
        if (source != publisher.end()) filter += QLatin1Char(' ') + source->second;
        rows.push_back({r, filter});
    }
    const QSignalBlocker block(table_view->selectionModel());
    table_model->set_rows(std::move(rows));
}

void Iec61850ExternalReferencesFrame::apply_filter(const QString& text) {
    external_filter->set_text(text);
    table_filter->set_text(text);
    // Rows that the former text had hidden come back closed and are opened again here.
    external_view->expandToDepth(external_model->rows().open_depth);
}

// ---- selections ------------------------------------------------------------------------

bool Iec61850ExternalReferencesFrame::is_free_local() const {
    // An input without an address counts as not free. on_external_selected asks this to decide
    // whether the local selection may stay as half of a new pair.
    if (!local_item_) return false;
    const std::string address = config_.extref.internal_address(*local_item_);
    return !address.empty() && !used_internal_.count(address);
}

bool Iec61850ExternalReferencesFrame::is_free_external() const {
    return external_item_ && !external_item_->path.empty() && !used_external_.count(external_item_->path);
}

void Iec61850ExternalReferencesFrame::on_local_selected() {
    if (syncing_) return;
    // A taken input brings up its whole subscription. A free one drops the external selection
    // unless that is free too, since a taken signal belongs to a pair shown before. Clearing the
    // other view runs its handler at once, which finds no row and resets external_item_ without
    // touching the local side, so the two handlers cannot call each other without end. A row that
    // is no attribute yields no address and leaves the other views alone.
    const SignalRow* row = local_model->row(selected_source(local_view));
    local_item_.reset();
    if (row && row->local) local_item_ = *row->local;
    const bool attribute = local_item_ && is_attribute(local_item_->kind);
    const std::string address = attribute ? config_.extref.internal_address(*local_item_) : std::string();
    internal_entry->setText(q(address));
    if (!address.empty()) {
        if (const auto used = std::find_if(refs_.begin(), refs_.end(),
                                           [&](const ExtRefRecord& r) { return r.internalAddress == address; });
            used != refs_.end()) {
            focus_reference(*used);
        } else {
            if (!is_free_external()) external_view->clearSelection();
            table_view->clearSelection();
        }
    }
    update_add_button();
}

void Iec61850ExternalReferencesFrame::on_external_selected() {
    if (syncing_) return;
    const SignalRow* row = external_model->row(selected_source(external_view));
    if (!row || !row->external || row->external->path.empty() || row->external->iedName.empty()) {
        external_item_.reset();
        external_entry->clear();
        update_add_button();
        return;
    }
    external_item_ = *row->external;
    // A reference into external_item_, which focus_reference resets: path must not be read after
    // that call.
    const std::string& path = external_item_->path;
    external_entry->setText(q(path));
    if (const auto used =
            std::find_if(refs_.begin(), refs_.end(), [&](const ExtRefRecord& r) { return r.externalAddress == path; });
        used != refs_.end()) {
        focus_reference(*used);
    } else {
        if (!is_free_local()) local_view->clearSelection();
        table_view->clearSelection();
    }
    update_add_button();
}

void Iec61850ExternalReferencesFrame::on_table_selected() {
    if (syncing_) return;
    const QModelIndexList rows = table_view->selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
        // Selected indexes belong to the filter, rows() to the source model. If the filter leaves
        // only source row 4, the selection gives row 0 and mapToSource gives 4.
        const int row = table_filter->mapToSource(rows.first()).row();
        if (row >= 0) focus_reference(table_model->rows()[static_cast<std::size_t>(row)].record);
    }
    update_add_button();
}

// Shows an existing pair in both trees, the table and the address fields. The chosen items stay
// empty, as the handlers return early under syncing_, so a pair on display does not make the Add
// button ready. The record comes by reference from refs_ or the table's rows, so nothing in here
// may reload the page or refill the table.
void Iec61850ExternalReferencesFrame::focus_reference(const ExtRefRecord& reference) {
    syncing_ = true;
    local_item_.reset();
    external_item_.reset();
    if (q(reference.iedName) != ied_combo->currentText() && ied_combo->findText(q(reference.iedName)) >= 0) {
        choose(ied_combo, q(reference.iedName));
        fill_external_tree();
    }
    QModelIndex local = local_model->find_address(reference.internalAddress);
    if (!local.isValid() && !ld_combo->currentText().isEmpty()) {
        // The input lies in another logical device: IED$LD$...
        const QStringList parts = q(reference.internalAddress).split(QLatin1Char('$'));
        // IED1$LD0$X splits into three parts, and parts[1], LD0, is the entry to choose. An
        // address without $ has a single part and leaves the box as it is.
        if (parts.size() > 1 && ld_combo->findText(parts[1]) >= 0) {
            choose(ld_combo, parts[1]);
            fill_local_tree();
            local = local_model->find_address(reference.internalAddress);
        }
    }
    select_row(local_view, local);
    // A signal that the filter hides or the tree lacks gives an invalid index, which select_row
    // ignores; the address fields below still show the pair.
    select_row(external_view, external_filter->mapFromSource(external_model->find_address(reference.externalAddress)));
    const int table_row = table_model->find(reference);
    if (table_row >= 0) select_row(table_view, table_filter->mapFromSource(table_model->index(table_row, 0)));
    internal_entry->setText(q(reference.internalAddress));
    external_entry->setText(q(reference.externalAddress));
    // The selection events this caused arrive before the flag falls.
    QTimer::singleShot(0, this, [this] { syncing_ = false; });
}

void Iec61850ExternalReferencesFrame::clear_selected() {
    local_item_.reset();
    external_item_.reset();
    internal_entry->clear();
    external_entry->clear();
    const QSignalBlocker a(local_view->selectionModel());
    const QSignalBlocker b(external_view->selectionModel());
    const QSignalBlocker c(table_view->selectionModel());
    local_view->clearSelection();
    external_view->clearSelection();
    table_view->clearSelection();
}

// Readiness is only a look: the button stays enabled, and add_selected_reference checks again on a
// click. The null and kind tests come first, so the engine is asked only once two attributes are
// chosen, first about each side alone, then about the pair.
void Iec61850ExternalReferencesFrame::update_add_button() {
    const auto& extref = config_.extref;
    const SignalItem* local = local_item_ ? &*local_item_ : nullptr;
    const ExternalNode* external = external_item_ ? &*external_item_ : nullptr;
    add_ready_ = local && external && is_attribute(local->kind) && is_attribute(external->kind) &&
                 extref.ext_ref_signal_used(local, nullptr) == SignalUse::free &&
                 extref.ext_ref_signal_used(nullptr, external) == SignalUse::free &&
                 !extref.ext_ref_exists(local, external);
    set_style_name(add_button, add_ready_ ? "Ready.TButton" : "App.TButton");
}

// ---- commands -------------------------------------------------------------------------------

void Iec61850ExternalReferencesFrame::add_selected_reference() {
    const SignalItem* local = local_item_ ? &*local_item_ : nullptr;
    const ExternalNode* external = external_item_ ? &*external_item_ : nullptr;
    auto refuse = [this](const char* title, const char* text) { AppMessageBox::showwarning(qtr(title), qtr(text), this); };
    // The checks go from a missing choice to a wrong kind to a taken signal, so the message names
    // the first thing to mend and the engine is asked only about complete attributes.
    if (!local) return refuse("Signal not selected", "Select internal signal first.");
    if (!external) return refuse("Signal not selected", "Select external signal first.");
    if (!is_attribute(local->kind)) return refuse("Invalid signal", "Select internal DA/BDA signal.");
    if (!is_attribute(external->kind) || external->path.empty() || external->iedName.empty())
        return refuse("Invalid signal", "Select external DA/BDA signal.");
    switch (config_.extref.ext_ref_signal_used(local, external)) {
        case SignalUse::internal:
            return refuse("Signal already used", "Selected internal signal is already used in another external reference.");
        case SignalUse::external:
            return refuse("Signal already used", "Selected external signal is already used in another external reference.");
        case SignalUse::free: break;
    }
    // One history step; the document's change signal lays the page out again.
    if (!config_.extref.create_ext_ref(local, external)) return;
    // Both pointers lead into the items emptied here and are dead afterwards. When the engine
    // creates nothing, the return above keeps the selection for another try.
    clear_selected();
    update_add_button();
}

void Iec61850ExternalReferencesFrame::on_table_clicked(const QModelIndex& index) {
    if (index.column() != ExtRefTableModel::ACTION_COLUMN) return;
    remove_reference(table_filter->mapToSource(index).row());
}

void Iec61850ExternalReferencesFrame::remove_reference(int table_row) {
    if (table_row < 0 || table_row >= static_cast<int>(table_model->rows().size())) return;
    // Selecting the row brings up its pair in both trees before the question is asked.
    select_row(table_view, table_filter->mapFromSource(table_model->index(table_row, 0)));
    if (!AppMessageBox::askyesno(qtr("Delete External Reference"), qtr("Delete selected external reference?"), this))
        return;
    // A copy, because the deletion can lead to reload(), which replaces the rows that a reference
    // would point into.
    const ExtRefRecord record = table_model->rows()[static_cast<std::size_t>(table_row)].record;
    config_.extref.delete_ext_ref(record);
    update_add_button();
}

void Iec61850ExternalReferencesFrame::manage_external_ieds() {
    if (!ExternalIedManagerDialog::run(config_, app_, manage_button)) return;
    reload();
    // reload() stays on the former IED if it is still listed; here the page goes to the first one.
    // The box is not blocked, so its handler fills the tree. At index 0 reload() has done that
    // already.
    if (ied_combo->count() > 0 && ied_combo->currentIndex() != 0) ied_combo->setCurrentIndex(0);
}

// The content frame becomes the Qt parent and so deletes the page with itself.
QWidget* make_external_references_view(const Iec61850ViewContext& context) {
    return new Iec61850ExternalReferencesFrame(context.config, context.app, context.document, context.content_frame);
}

}  // namespace kvx::gui
