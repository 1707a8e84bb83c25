/*
 * Shows the datasets of each LN and lets the user pick their members from a signal tree, writing
 * to the document with each change. Selecting an LN or dataset row leads to show_ln(), which loads
 * the dataset into dataset_. Ticking or removing a signal edits dataset_->fcda and goes through
 * after_member_change(), which tidies the list, refreshes the page and writes shown_, the members
 * whose functional constraint is ticked. syncing_ stops the linked lists from answering each
 * other's selection, and own_edit_ stops the page from rereading the document after its own
 * writes; other changes arrive in on_document_changed().
 */
#include "iec61850/datasets_view.hpp"

#include <algorithm>
#include <unordered_set>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <kvx/scl/iec61850_config.hpp>

#include "document/config_document.hpp"
#include "iec61850/field_style.hpp"
#include "iec61850/hover_select_list.hpp"
#include "iec61850/page_tree.hpp"
#include "iec61850/scl_tree_text_proxy.hpp"
#include "iec61850/signal_selection_model.hpp"
#include "models/scl_tree_model.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/edit_restore_support.hpp"
#include "widgets/qtr.hpp"
#include "widgets/tool_tip.hpp"

namespace kvx::gui {

namespace {

using kvx::scl::DatasetManager;
using kvx::scl::DatasetRecord;
using kvx::scl::FcdaRecord;
using kvx::scl::SignalItem;
using kvx::scl::SignalKind;

// Functional constraints in the order the FC panel lists them.
constexpr std::pair<const char*, const char*> FC_LABELS[] = {
    {"ST", "Status information"}, {"MX", "Measurands"},     {"CO", "Controls"},
    {"SP", "Setpoints"},          {"SG", "Setting groups"}, {"SE", "Setting group editable"},
    {"CF", "Configuration"},      {"DC", "Description"},    {"EX", "Extended definition"},
    {"SV", "Substitution"},       {"BL", "Blocking"},       {"OR", "Originator"},
};

// Gives the panel position: "ST" is 0, "MX" is 1, and a code missing from the table gets 12, the
// table's size, which puts it behind the known ones.
int fc_order(const std::string& fc) {
    for (std::size_t i = 0; i < std::size(FC_LABELS); ++i)
        if (fc == FC_LABELS[i].first) return static_cast<int>(i);
    return static_cast<int>(std::size(FC_LABELS));
}

// The casts are unchecked and hold for the LN tree alone, where build() puts a text proxy over
// SclTreeModel. The signal tree has its model set directly and must not be passed here.
const SclTreeNode* node_at(const QTreeView* tree, const QModelIndex& proxy_index) {
    auto* proxy = static_cast<const QIdentityProxyModel*>(tree->model());
    return static_cast<const SclTreeModel*>(proxy->sourceModel())->node(proxy->mapToSource(proxy_index));
}

// Compares by key and not by whole record, so duplicates of the member go too and a path with or
// without its trailing "$" plays no part of its own in this function.
void erase_member(std::vector<FcdaRecord>& list, const FcdaRecord& member) {
    // Taken before the erase, since member may refer to an element of the same list, which
    // remove_if moves around.
    const std::string key = kvx::scl::fcda_key(member);
    list.erase(std::remove_if(list.begin(), list.end(), [&](const FcdaRecord& f) { return kvx::scl::fcda_key(f) == key; }),
               list.end());
}

}  // namespace

// A code without a table entry serves as its own label, so its check box still has a text.
std::string fc_label_key(const std::string& fc) {
    for (const auto& [code, label] : FC_LABELS)
        if (fc == code) return label;
    return fc;
}

bool is_protected_dataset_name(const std::string& name) {
    std::string n = kvx::scl::trim_copy(name);
    // The lambda takes an unsigned char because toupper() is undefined for negative values, which
    // a plain char can hold for bytes above 127. Upper case makes the protection cover spellings
    // of the name that differ just in case.
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return n == kvx::scl::MMSDIRECT_DATASET;
}

Iec61850DatasetsFrame::Iec61850DatasetsFrame(kvx::scl::Iec61850Config& config, ConfigDocument* document,
                                             QWidget* parent)
    : QWidget(parent), config_(config), limits_(config.dataset.get_conf_dataset_limits()) {
    ln_model_ = new SclTreeModel(
        document, [this] { return control_tree_nodes(config_.dataset.get_dataset_tree()); }, {}, this);
    // The signal tree is read once, when the page is made. Later document changes pass on a new
    // IED name and the members, but don't build this model again.
    signal_model_ = new SignalSelectionModel(config_.signal_tree.get_signal_tree(), this);
    build();
    // After the LN tree's model has read the document again.
    if (document) connect(document, &ConfigDocument::changed, this, [this] { on_document_changed(); });
    // Comes after build(), because filling the tree selects a row, and that reaches the name
    // entry, the member list and the check boxes.
    fill_ln_tree();
}

// The child widgets are deleted after this class's own members, so a late editingFinished would
// run rename_dataset() on a destroyed dataset_.
Iec61850DatasetsFrame::~Iec61850DatasetsFrame() {
    // The name entry loses its focus while the page goes: no rename then.
    name_entry_->disconnect(this);
}

void Iec61850DatasetsFrame::build() {
    set_style_name(this, "TFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    outer_ = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(outer_);

    ln_tree_ = make_page_tree(outer_);
    auto* proxy = new SclTreeTextProxy(QStringLiteral("DataSet: "), this);
    proxy->setSourceModel(ln_model_);
    // Set before the modelReset connection below: the view connects to the proxy here, so its own
    // reset, which drops the expanded rows, runs first and the rows are opened afterwards.
    ln_tree_->setModel(proxy);
    // IED and LD rows open, also when a dataset added or removed (here, by
    // undo or on another page) builds the rows anew.
    connect(proxy, &QAbstractItemModel::modelReset, this, [this] { ln_tree_->expandToDepth(1); });
    // The selection model belongs to the model just set, so this has to follow setModel(). With
    // syncing_ on, select_in_ln_tree() is moving the row and loads the LN itself.
    connect(ln_tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!syncing_) on_ln_tree_current(current);
            });

    auto* editor = new QWidget(outer_);
    auto* editor_layout = new QVBoxLayout(editor);
    editor_layout->setContentsMargins(10, 0, 0, 0);
    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(qtr("Dataset name") + QLatin1Char(':'), editor));
    name_entry_ = new QLineEdit(editor);
    set_style_name(name_entry_, "Normal.TEntry");
    new ToolTip(name_entry_, QStringLiteral("DataSet name: 1..32 символи. Перший символ літера. Далі літери, цифри або _."));
    top->addWidget(name_entry_, 1);
    const int button_width = QFontMetrics(font()).horizontalAdvance(QStringLiteral("000")) + 24;
    // The tuples hold the addresses of the two member pointers, so the loop stores each new button
    // in add_button_ or delete_button_; capturing the pointers by value would leave the members
    // unset.
    for (auto [button, text, tip] : {std::tuple{&add_button_, "+", "Add dataset"}, {&delete_button_, "-", "Delete dataset"}}) {
        *button = new QPushButton(QString::fromLatin1(text), editor);
        (*button)->setFixedWidth(button_width);
        (*button)->setProperty("tooltip_key", QString::fromLatin1(tip));
        new ToolTip(*button, qtr(tip));
        top->addWidget(*button);
    }
    editor_layout->addLayout(top);

    editor_ = new QSplitter(Qt::Horizontal, editor);
    editor_layout->addWidget(editor_, 1);
    signal_tree_ = make_page_tree(editor_);
    signal_tree_->setModel(signal_model_);
    // Both objects are needed: mouse events are delivered to the viewport, key presses to the tree
    // itself. eventFilter() tells them apart by the watched object.
    signal_tree_->viewport()->installEventFilter(this);
    signal_tree_->installEventFilter(this);
    connect(signal_tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { on_signal_row_selected(current); });

    auto* fcda_panel = new QWidget(editor_);
    auto* fcda_layout = new QVBoxLayout(fcda_panel);
    fcda_layout->setContentsMargins(0, 0, 0, 0);
    fcda_label_ = new QLabel(QStringLiteral("FCDA List"), fcda_panel);
    fcda_label_->setAlignment(Qt::AlignCenter);
    fcda_layout->addWidget(fcda_label_);
    fcda_list_ = new HoverSelectList(fcda_panel);
    fcda_list_->viewport()->installEventFilter(this);
    fcda_layout->addWidget(fcda_list_, 1);
    connect(fcda_list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!syncing_) on_fcda_row_selected(row);
    });

    auto* right = new QWidget(editor_);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    fc_group_ = new QGroupBox(qtr("Included Functional Constraints"), right);
    fc_layout_ = new QVBoxLayout(fc_group_);
    fc_group_->setEnabled(false);
    right_layout->addWidget(fc_group_);
    auto* desc_group = new QGroupBox(qtr("Description"), right);
    auto* desc_layout = new QVBoxLayout(desc_group);
    description_ = new QPlainTextEdit(desc_group);
    description_->setReadOnly(true);
    description_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont desc_font(QStringLiteral("Segoe UI"), 10);
    description_->setFont(desc_font);
    description_->setFixedHeight(QFontMetrics(desc_font).lineSpacing() * 3 + 14);
    description_->setPlainText(QStringLiteral("-"));
    desc_layout->addWidget(description_);
    right_layout->addWidget(desc_group);
    right_layout->addStretch(1);

    editor_->addWidget(signal_tree_);
    editor_->addWidget(fcda_panel);
    editor_->addWidget(right);
    editor_->setStretchFactor(0, 3);
    editor_->setStretchFactor(1, 2);
    editor_->setStretchFactor(2, 2);
    outer_->addWidget(ln_tree_);
    outer_->addWidget(editor);
    outer_->setStretchFactor(0, 1);
    outer_->setStretchFactor(1, 4);
    // The sizes wait until the page should have its real width; narrow splitters keep the layout's
    // own. An editor 1000 wide gets 340, 340 and 320: the last part takes the remainder, so
    // integer rounding loses no pixel.
    QTimer::singleShot(200, this, [this] {
        const int w = outer_->width();
        if (w > 600) outer_->setSizes({w * 24 / 100, w - w * 24 / 100});
        const int e = editor_->width();
        if (e > 700) editor_->setSizes({e * 34 / 100, e * 34 / 100, e - e * 68 / 100});
    });

    connect(add_button_, &QPushButton::clicked, this, [this] { add_dataset(); });
    connect(delete_button_, &QPushButton::clicked, this, [this] { delete_dataset(); });
    // textChanged also fires for setText(), unlike textEdited. Code that puts the stored name into
    // the entry therefore blocks signals and sets the style or runs the check itself.
    connect(name_entry_, &QLineEdit::textChanged, this, [this] { live_check_name(); });
    connect(name_entry_, &QLineEdit::editingFinished, this, [this] { rename_dataset(); });
    // A text restored here is just checked; the rename waits for editingFinished, like typed text.
    EditRestoreSupport::attach(
        name_entry_, [this] { return name_entry_->text(); }, [this](const QString& v) { name_entry_->setText(v); },
        [this] { live_check_name(); });
}

// Null means that the FC has no box yet, which update_fc_panel() takes as the sign of a newly
// arrived FC.
QCheckBox* Iec61850DatasetsFrame::fc_checkbox(const std::string& fc) const {
    for (const auto& [code, box] : fc_boxes_)
        if (code == fc) return box;
    return nullptr;
}

// ---- the LN tree ----

void Iec61850DatasetsFrame::fill_ln_tree() {
    // Open the IED and LD rows; show the first dataset (with its LN), else the first LN.
    pugi::xml_node first_ln, first_dataset;
    // Walks the records and not the tree rows, remembering the first LN as a fallback for a
    // configuration whose LNs have no dataset. With neither, show_ln() gets null nodes and leaves
    // the editor empty and disabled.
    for (const auto& ied : config_.dataset.get_dataset_tree())
        for (const auto& ld : ied.children)
            for (const auto& ln : ld.children) {
                if (!first_ln) first_ln = ln.element;
                if (!first_dataset && !ln.children.empty()) first_dataset = ln.children.front().element;
            }
    ln_tree_->expandToDepth(1);
    if (first_dataset) select_in_ln_tree(first_dataset);
    else if (first_ln) select_in_ln_tree(first_ln);
    else show_ln({}, {});
    // select_in_ln_tree() has scrolled to the selected row; this runs once the event loop is back
    // and moves the view to the top again.
    QTimer::singleShot(0, this, [this] { ln_tree_->scrollToTop(); });
}

// Searches the tree for the row of an XML element, makes it current and loads it. An element
// without a row changes nothing. Rows still to be searched are kept in work, beginning with the
// invalid index that stands for the root.
void Iec61850DatasetsFrame::select_in_ln_tree(pugi::xml_node element) {
    auto* proxy = static_cast<QIdentityProxyModel*>(ln_tree_->model());
    std::vector<QModelIndex> work{QModelIndex()};
    while (!work.empty()) {
        const QModelIndex parent = work.back();
        work.pop_back();
        for (int r = 0; r < proxy->rowCount(parent); ++r) {
            const QModelIndex at = proxy->index(r, 0, parent);
            const SclTreeNode* n = node_at(ln_tree_, at);
            if (n && n->element == element) {
                for (QModelIndex up = at.parent(); up.isValid(); up = up.parent()) ln_tree_->expand(up);
                if (n->kind == SclTreeNodeKind::ln && !n->children.empty()) ln_tree_->expand(at);
                // The signal is muted and on_ln_tree_current() called by hand, so the row is
                // loaded exactly once, also when it was current already and Qt would emit nothing.
                // That is what lets a caller use this method to reload the same dataset.
                syncing_ = true;
                ln_tree_->setCurrentIndex(at);
                syncing_ = false;
                ln_tree_->scrollTo(at);
                on_ln_tree_current(at);
                return;
            }
            // Dataset rows are compared but not searched further, since the elements looked for
            // are LNs and datasets.
            if (n && n->kind != SclTreeNodeKind::record) work.push_back(at);
        }
    }
}

// A dataset row also makes its parent LN the current one, so that "+" adds beside it. IED and LD
// rows match neither branch and leave the editor showing what it had.
void Iec61850DatasetsFrame::on_ln_tree_current(const QModelIndex& index) {
    const SclTreeNode* n = node_at(ln_tree_, index);
    if (!n) return;
    if (n->kind == SclTreeNodeKind::ln) show_ln(n->element, {});
    else if (n->kind == SclTreeNodeKind::record && n->parent) show_ln(n->parent->element, n->element);
}

// Empties the editor first and fills it again if there is a dataset, so nothing of the previous
// one survives. With an LN alone the name entry, the delete button and the FC panel stay disabled,
// while current_ln_ still tells add_dataset() where to create.
void Iec61850DatasetsFrame::show_ln(pugi::xml_node ln, pugi::xml_node dataset) {
    current_ln_ = ln;
    dataset_.reset();
    name_entry_->blockSignals(true);
    name_entry_->clear();
    name_entry_->blockSignals(false);
    name_entry_->setEnabled(false);
    set_style_name(name_entry_, "Normal.TEntry");
    delete_button_->setEnabled(false);
    // Cleared together with the check boxes below. update_fc_panel() ticks an FC that has no box,
    // so the next dataset starts with its FCs ticked, whatever was unticked in this one.
    fc_included_.clear();
    shown_.clear();
    fcda_list_->clear();
    reset_signal_rows();
    for (auto& [fc, box] : fc_boxes_) delete box;
    fc_boxes_.clear();
    fc_group_->setEnabled(false);
    refresh_fcda_list();
    if (!dataset) return;
    dataset_ = DatasetRecord{dataset.attribute("name").value(), dataset, config_.dataset.read_fcda_list(dataset)};
    show_dataset();
    // Follows show_dataset(), which completes the paths in dataset_->fcda, so the signal model
    // receives the finished list.
    signal_model_->set_members(&dataset_->fcda);
}

void Iec61850DatasetsFrame::reset_signal_rows() {
    // Another LN or dataset starts with the IED and LD rows open, the rest closed.
    signal_model_->set_members(nullptr);
    signal_tree_->collapseAll();
    signal_tree_->expandToDepth(0);
}

void Iec61850DatasetsFrame::show_dataset() {
    // The shown list is written with a "$" at its end; the record keeps it so.
    for (FcdaRecord& f : dataset_->fcda)
        if (f.path.empty() || f.path.back() != '$') f.path += '$';
    // With signals on, setText() would run live_check_name() in the middle of the refresh; it is
    // called once below instead, after the read-only state is set. An equal text is not set again,
    // which keeps the cursor in place.
    name_entry_->blockSignals(true);
    if (name_entry_->text().toStdString() != dataset_->name) name_entry_->setText(QString::fromStdString(dataset_->name));
    name_entry_->blockSignals(false);
    name_entry_->setEnabled(true);
    // Protection covers the name and the delete button. The members of a protected dataset can
    // still be ticked and removed.
    const bool locked = is_protected_dataset_name(dataset_->name);
    name_entry_->setReadOnly(locked);
    delete_button_->setEnabled(!locked);
    live_check_name();
    // Must come before refresh_fcda_list(), which filters by fc_included_; a new FC is put in
    // there by the panel update.
    update_fc_panel();
    refresh_fcda_list();
}

// Collects the FCs in use, without duplicates, and matches the check boxes to them. Members with
// MX, ST, MX give MX, ST, sorted to ST, MX. The sort is stable, so codes missing from the table
// keep the order in which they were found.
void Iec61850DatasetsFrame::update_fc_panel() {
    std::vector<std::string> available;
    for (const FcdaRecord& f : dataset_->fcda)
        if (!f.fc.empty() && std::find(available.begin(), available.end(), f.fc) == available.end())
            available.push_back(f.fc);
    std::stable_sort(available.begin(), available.end(),
                     [](const std::string& a, const std::string& b) { return fc_order(a) < fc_order(b); });
    // A new FC starts ticked; one the user unticked stays so.
    for (const std::string& fc : available)
        if (!fc_checkbox(fc)) fc_included_.insert(fc);
    // The boxes are replaced just when the sorted codes differ from those shown. An FC whose last
    // member goes loses its box, and should it come back later it counts as new and starts ticked.
    bool same = available.size() == fc_boxes_.size();
    for (std::size_t i = 0; same && i < available.size(); ++i) same = fc_boxes_[i].first == available[i];
    if (!same) {
        for (auto& [fc, box] : fc_boxes_) delete box;
        fc_boxes_.clear();
        for (const std::string& fc : available) {
            auto* box = new QCheckBox(QString::fromStdString(fc) + QStringLiteral(" - ") + qtr(fc_label_key(fc)), fc_group_);
            fc_layout_->addWidget(box);
            connect(box, &QCheckBox::toggled, this, [this] { on_fc_toggled(); });
            fc_boxes_.emplace_back(fc, box);
        }
    }
    for (auto& [fc, box] : fc_boxes_) {
        // Without the block setChecked() would run on_fc_toggled(), which rebuilds fc_included_
        // from boxes not all set yet and writes the members, so merely showing a dataset could
        // change the document.
        box->blockSignals(true);
        box->setChecked(fc_included_.count(fc) > 0);
        box->blockSignals(false);
    }
    fc_group_->setEnabled(true);
}

// Rebuilds shown_ and the list widget together, so that row n of the list is shown_[n]; the
// selection and removal code relies on this. Members without an FC have no box to hide them and
// are listed regardless.
void Iec61850DatasetsFrame::refresh_fcda_list() {
    shown_.clear();
    if (dataset_)
        for (const FcdaRecord& f : dataset_->fcda)
            if (f.fc.empty() || fc_included_.count(f.fc)) shown_.push_back(f);
    // Clearing and filling the widget can change its current row; syncing_ keeps that from moving
    // the signal tree.
    syncing_ = true;
    fcda_list_->clear();
    for (const FcdaRecord& f : shown_) fcda_list_->addItem(QString::fromStdString(f.path));
    syncing_ = false;
    QString label = QStringLiteral("FCDA List");
    if (dataset_) {
        // Counts the dataset's members including those hidden by an unticked FC: 10 members with 4
        // hidden and a limit of 60 read "(10/60)". A limit of zero or less means none, and the
        // count stands alone.
        const auto current = QString::number(dataset_->fcda.size());
        label += limits_.maxAttributes > 0
                     ? QStringLiteral(" (%1/%2)").arg(current, QString::number(limits_.maxAttributes))
                     : QStringLiteral(" (%1)").arg(current);
        // A save leaves a DataSet without members out of the file.
        if (dataset_->fcda.empty()) label += QStringLiteral(" - empty, not saved until it has members");
    }
    fcda_label_->setText(label);
}

// Marks a document change as the page's own, so on_document_changed() returns at once and the
// caller refreshes what it needs. The flag is cleared on an exception too, as the page would
// otherwise stop following undo. Calls must not be nested: the inner one would clear the flag for
// the rest of the outer.
void Iec61850DatasetsFrame::own_edit(const std::function<void()>& edit) {
    own_edit_ = true;
    try {
        edit();
    } catch (...) {
        own_edit_ = false;
        throw;
    }
    own_edit_ = false;
}

void Iec61850DatasetsFrame::write_members() {
    if (!dataset_) return;
    // Writes shown_ and not dataset_->fcda. Members of an unticked FC thus leave the document but
    // stay in the record, and ticking the FC again brings them back.
    DatasetRecord written{dataset_->name, dataset_->element, shown_};
    own_edit([&] { config_.dataset.sync_dataset_fcda(written); });
}

// ---- ticking signals ----

void Iec61850DatasetsFrame::toggle(const QModelIndex& signal_row) {
    // Ticks or unticks the signal of a row in the shown dataset. Without a dataset or a matching
    // item nothing happens.
    const SignalItem* item = signal_model_->item(signal_row);
    if (!dataset_ || !item) return;
    const kvx::scl::SignalItemIndex& items = signal_model_->items();
    // When this returns true the dataset has been adapted by the call, and the add-or-remove step
    // is skipped; just the common follow-up at the end remains.
    if (!DatasetManager::expand_parent_selection_excluding_item(*dataset_, items, *item)) {
        std::vector<FcdaRecord> candidates;
        // An LN or DO can stand for several members, the deeper kinds for one at most. IED and LD
        // rows yield no candidates, so toggling them has no effect.
        switch (item->kind) {
            case SignalKind::ln: candidates = DatasetManager::make_fcda_list_from_ln(*item); break;
            case SignalKind::do_: candidates = DatasetManager::make_fcda_list_from_do(*item); break;
            case SignalKind::sdo:
            case SignalKind::da:
            case SignalKind::bda:
                if (auto f = DatasetManager::make_fcda_from_signal_item(*item)) candidates.push_back(std::move(*f));
                break;
            default: break;
        }
        if (candidates.empty()) return;
        std::unordered_set<std::string> present;
        for (const FcdaRecord& f : dataset_->fcda) present.insert(kvx::scl::fcda_key(f));
        // Just candidates not yet in the dataset count towards the limit: an LN with 5 candidates,
        // 2 of them present, needs room for 3.
        const auto missing = std::count_if(candidates.begin(), candidates.end(), [&](const FcdaRecord& c) {
            return !present.count(kvx::scl::fcda_key(c));
        });
        // Checked before anything is changed, so a refusal leaves the dataset as it was. With a
        // limit of 60 and 58 members, 2 missing candidates still fit and 3 make 61 and are refused
        // as a whole.
        if (limits_.maxAttributes > 0 &&
            static_cast<long>(dataset_->fcda.size()) + missing > limits_.maxAttributes) {
            AppMessageBox::showwarning(qtr("DataSet attribute limit reached"),
                                       qtr(QStringLiteral("DataSet attribute limit reached. Maximum allowed FCDA: %1.")
                                               .arg(limits_.maxAttributes)),
                                       this);
            return;
        }
        // A partly ticked row is completed first: with 2 of 5 candidates present, one toggle adds
        // the other 3 and a second one removes all 5.
        if (missing == 0) {
            for (const FcdaRecord& c : candidates) erase_member(dataset_->fcda, c);
        } else {
            for (const FcdaRecord& c : candidates) {
                // The members below a candidate are removed before it is added, so the dataset
                // does not hold a parent together with its children. The lookup after it keeps a
                // candidate already present from being added twice.
                DatasetManager::remove_child_fcda_for_parent_fcda(*dataset_, items, c);
                if (!DatasetManager::find_existing_fcda_in_list(c, dataset_->fcda)) dataset_->fcda.push_back(c);
            }
        }
    }
    after_member_change(item);
}

// The common end of each member change; dataset_ must be set. The list is normalized and sorted
// first, so what is shown and written is in its final order. A null item means that the signal is
// unknown, and the marks are then refreshed from the whole member list.
void Iec61850DatasetsFrame::after_member_change(const SignalItem* changed) {
    const kvx::scl::SignalItemIndex& items = signal_model_->items();
    DatasetManager::normalize_dataset_fcda(*dataset_, items);
    DatasetManager::sort_dataset_fcda_by_signal_order(*dataset_, items);
    // The FC panel first: the FC of a member just ticked starts included, so
    // the member is written (it was dropped when the dataset had no such FC yet).
    show_dataset();
    write_members();
    // Follows the write and uses dataset_->fcda, so members hidden by the FC filter keep their
    // marks in the signal tree.
    if (changed) signal_model_->update_members_of(*changed, dataset_->fcda);
    else signal_model_->set_members(&dataset_->fcda);
}

// Turns right clicks, clicks on a mark and Space into toggles. Returning true swallows the event,
// so the view does not add its own selection or expansion handling to it; what is not used here
// goes on to the base class.
bool Iec61850DatasetsFrame::eventFilter(QObject* watched, QEvent* event) {
    // Filters are installed while the page is built: parts may not exist yet.
    if (!signal_tree_ || !fcda_list_) return QWidget::eventFilter(watched, event);
    if (watched == signal_tree_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            const QModelIndex row = signal_tree_->indexAt(at);
            // The right button acts on release and the left one on press, so one click can't
            // toggle twice.
            if (row.isValid() && event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::RightButton) {
                signal_tree_->setCurrentIndex(row);
                toggle(row);
                return true;
            }
            // A negative state marks a row without a tick mark; a click there just selects it.
            if (row.isValid() && event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
                row.data(SignalSelectionModel::StateRole).toInt() >= 0) {
                // A click on the row's mark ticks it.
                const QRect rect = signal_tree_->visualRect(row);
                // An unset icon size falls back to the style's small icon size. With the row
                // starting at x 40 and a 16 pixel icon, clicks from 40 to 59 hit the mark, the
                // last 4 pixels being tolerance.
                const int image = signal_tree_->iconSize().isValid() ? signal_tree_->iconSize().width()
                                                                      : style()->pixelMetric(QStyle::PM_SmallIconSize);
                if (at.x() >= rect.left() && at.x() < rect.left() + image + 4) {
                    signal_tree_->setCurrentIndex(row);
                    toggle(row);
                    return true;
                }
            }
        }
    } else if (watched == signal_tree_ && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            toggle(signal_tree_->currentIndex());
            return true;
        }
    } else if (watched == fcda_list_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            if (QListWidgetItem* row = fcda_list_->itemAt(mouse->position().toPoint())) {
                remove_fcda_row(fcda_list_->row(row));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the description of the row and selects the matching member in the list. It runs for
// programmatic row changes too, since the connection has no syncing_ test; just the list part is
// skipped then.
void Iec61850DatasetsFrame::on_signal_row_selected(const QModelIndex& index) {
    const SignalItem* item = signal_model_->item(index);
    if (!item) return;
    // The row's own description, else that of its DO, else that of its LN.
    std::string desc;
    const kvx::scl::SignalItemIndex& items = signal_model_->items();
    if (item->kind != SignalKind::ied && item->kind != SignalKind::ldevice) {
        if (item->kind != SignalKind::ln && !item->desc.empty()) desc = item->desc;
        else if (item->kind == SignalKind::ln) desc = item->desc;
        else if (!item->doName.empty()) {
            // A nested name is cut to its DO: "PhV.phsA" gives "PhV". Without a dot find() returns
            // npos and substr() keeps the whole name.
            const std::string top = item->doName.substr(0, item->doName.find('.'));
            const std::size_t pos = items.find_by_path(item->ldInst, item->prefix, item->lnClass, item->lnInst, top, "");
            if (pos != kvx::scl::SignalItemIndex::npos) desc = items.items()[pos]->desc;
        }
    }
    description_->setPlainText(desc.empty() ? QStringLiteral("-") : QString::fromStdString(desc));
    // The selection came from the member list, so setting the list's row again would answer the
    // change that caused it.
    if (syncing_) return;
    syncing_ = true;
    // A row with nothing ticked has no member to point at. Otherwise the search runs over shown_,
    // so the index found is a list row; a member hidden by the FC filter is not found, and the
    // selection is cleared as well.
    if (!dataset_ || signal_model_->state(*item) == SelectionState::empty) {
        fcda_list_->setCurrentRow(-1);
        fcda_list_->clearSelection();
    } else if (auto at = DatasetManager::find_fcda_list_index_for_signal_item(shown_, *item)) {
        fcda_list_->setCurrentRow(static_cast<int>(*at));
    } else {
        fcda_list_->setCurrentRow(-1);
        fcda_list_->clearSelection();
    }
    syncing_ = false;
}

void Iec61850DatasetsFrame::on_fcda_row_selected(int row) {
    // Row -1 arrives when the list loses its current row, and must not be used as an index.
    if (row < 0 || row >= static_cast<int>(shown_.size())) return;
    const SignalItem* item = DatasetManager::find_signal_item_matching_fcda(signal_model_->items(),
                                                                             shown_[static_cast<std::size_t>(row)]);
    if (!item) return;
    const QModelIndex at = signal_model_->index_of(item);
    for (QModelIndex up = at.parent(); up.isValid(); up = up.parent()) signal_tree_->expand(up);
    // The tree still reports the new row, which updates the description, but
    // on_signal_row_selected() then stops before touching the list.
    syncing_ = true;
    signal_tree_->setCurrentIndex(at);
    syncing_ = false;
    signal_tree_->scrollTo(at);
}

void Iec61850DatasetsFrame::remove_fcda_row(int row) {
    if (!dataset_ || row < 0 || row >= static_cast<int>(shown_.size())) return;
    // A copy, because after_member_change() rebuilds shown_ and a reference into it would dangle.
    const FcdaRecord removed = shown_[static_cast<std::size_t>(row)];
    // Done while the row still exists: it moves the signal tree to the removed member's signal, so
    // the user sees which mark goes.
    fcda_list_->setCurrentRow(row);
    erase_member(dataset_->fcda, removed);
    const std::size_t pos = signal_model_->items().find_by_path(removed.ldInst, removed.prefix, removed.lnClass,
                                                                 removed.lnInst, removed.doName, removed.daName);
    // A member with no counterpart in the signal tree can be removed too; null then asks for a
    // full refresh of the marks.
    after_member_change(pos == kvx::scl::SignalItemIndex::npos ? nullptr : signal_model_->items().items()[pos]);
}

// Rebuilds the included set from the boxes, filters the list and writes the result. dataset_->fcda
// is not touched, so the count in the label stays the same while fewer members are written.
void Iec61850DatasetsFrame::on_fc_toggled() {
    fc_included_.clear();
    for (const auto& [fc, box] : fc_boxes_)
        if (box->isChecked()) fc_included_.insert(fc);
    refresh_fcda_list();
    write_members();
}

// ---- add, rename, delete ----

std::vector<std::string> Iec61850DatasetsFrame::dataset_names() const {
    // Collects the names of the whole local IED, not just of the current LN, so a name taken in
    // another LN is refused as well.
    std::vector<std::string> names;
    for (pugi::xml_node ds : config_.find_all(config_.get_local_ied(), "DataSet")) names.emplace_back(ds.attribute("name").value());
    return names;
}

void Iec61850DatasetsFrame::add_dataset() {
    // The limit is tested before the LN, so the user is warned even when no LN is selected.
    const auto [allowed, limits] = config_.dataset.can_create_dataset();
    if (!allowed) {
        AppMessageBox::showwarning(
            qtr("DataSet limit reached"),
            qtr(QStringLiteral("DataSet limit reached. Maximum allowed DataSets: %1.").arg(limits.max)), this);
        return;
    }
    if (!current_ln_) return;
    const std::vector<std::string> names = dataset_names();
    std::string name = "dsNew";
    // Takes the first free name: with "dsNew" and "dsNew1" in use the new dataset becomes
    // "dsNew2".
    for (int i = 1; std::find(names.begin(), names.end(), name) != names.end(); ++i) name = "dsNew" + std::to_string(i);
    std::optional<DatasetRecord> created;
    own_edit([&] { created = config_.dataset.create_dataset(current_ln_, name); });
    // The page ignored the change signal during its own edit, so the new dataset is selected and
    // loaded here.
    if (created) select_in_ln_tree(created->element);
}

// Changes the entry's style and nothing else; rename_dataset() decides again when the user leaves
// the field. The dataset's own name is in dataset_names(), so it is let through before the
// duplicate search, or an untouched name would be marked as taken.
void Iec61850DatasetsFrame::live_check_name() {
    if (!dataset_ || is_protected_dataset_name(dataset_->name)) return set_style_name(name_entry_, "Normal.TEntry");
    const std::string text = name_entry_->text().toStdString();
    kvx::scl::ValidationResult check = kvx::scl::validate_dataset_name(text);
    if (check.ok && text == kvx::scl::MMSDIRECT_DATASET) check = kvx::scl::ValidationResult::invalid(text);
    if (check.ok && kvx::scl::trim_copy(text) != dataset_->name) {
        const std::vector<std::string> names = dataset_names();
        if (std::find(names.begin(), names.end(), kvx::scl::trim_copy(text)) != names.end())
            check = kvx::scl::ValidationResult::invalid(text);
    }
    show_check_result(name_entry_, check);
}

void Iec61850DatasetsFrame::rename_dataset() {
    if (!dataset_) return;
    const std::string name = kvx::scl::trim_copy(name_entry_->text().toStdString());
    // Signals are blocked so that restoring the old name does not run the live check, which would
    // replace the style set just before.
    auto put_back = [this] {
        name_entry_->blockSignals(true);
        name_entry_->setText(QString::fromStdString(dataset_->name));
        name_entry_->blockSignals(false);
    };
    if (is_protected_dataset_name(dataset_->name)) return put_back();
    // Return followed by loss of focus calls this method twice; the second time the name already
    // matches and nothing is renamed. It also has to precede the duplicate search, which would
    // find the dataset's own name.
    if (name == dataset_->name) return set_style_name(name_entry_, "Normal.TEntry");
    const std::vector<std::string> names = dataset_names();
    if ((name == kvx::scl::MMSDIRECT_DATASET) || !kvx::scl::validate_dataset_name(name).ok ||
        std::find(names.begin(), names.end(), name) != names.end()) {
        // The stored name returns at once, yet the error style stays until the next check, so the
        // user can see that the typed name was refused.
        set_style_name(name_entry_, "Error.TEntry");
        return put_back();
    }
    // Afterwards the dataset is selected again, which loads dataset_ from the element and so takes
    // over the new name.
    own_edit([&] { config_.dataset.rename_dataset(*dataset_, name); });
    // The LN tree's row takes the new name in place.
    select_in_ln_tree(dataset_->element);
}

void Iec61850DatasetsFrame::delete_dataset() {
    if (!dataset_) return;
    const QString name = QString::fromStdString(dataset_->name);
    if (is_protected_dataset_name(dataset_->name)) {
        AppMessageBox::showwarning(qtr("DataSet is protected"),
                                   qtr("DataSet 'MMSDIRECT' is system DataSet and cannot be deleted."), this);
        return;
    }
    const bool yes =
        AppMessageBox::askyesno(qtr("Delete dataset"), qtr(QStringLiteral("Delete DataSet '%1' ?").arg(name)), this);
    // The references are named whatever the answer: the user learns why a
    // later delete would be refused.
    const std::vector<kvx::scl::DatasetReference> refs = config_.dataset.find_dataset_references(dataset_->element);
    if (!refs.empty()) {
        QString text = qtr(QStringLiteral("DataSet '%1' is used by:").arg(name));
        for (const auto& r : refs)
            text += QStringLiteral("\n- %1: %2")
                        .arg(r.type == kvx::scl::ControlBlockKind::report_control ? QStringLiteral("ReportControl")
                                                                                  : QStringLiteral("GSEControl"),
                             QString::fromStdString(r.name));
        text += QStringLiteral("\n\n") + qtr("Remove references before deleting.");
        AppMessageBox::showwarning(qtr("DataSet is used"), text, this);
        return;
    }
    if (!yes) return;
    // The neighbour to show next: the previous dataset of the LN, else the next one.
    pugi::xml_node next;
    const QModelIndex at = ln_tree_->currentIndex();
    if (at.isValid()) {
        // Chosen before the deletion, while the current row still has siblings to ask. Row 2 leads
        // to row 1, row 0 to the row after it; with no dataset on either side next stays null and
        // the LN is shown.
        const QModelIndex sibling = at.row() > 0 ? at.sibling(at.row() - 1, 0) : at.sibling(at.row() + 1, 0);
        const SclTreeNode* n = sibling.isValid() ? node_at(ln_tree_, sibling) : nullptr;
        if (n && n->kind == SclTreeNodeKind::record) next = n->element;
    }
    // The record and the LN are copied because dataset_ is reset below, before another row is
    // selected, and current_ln_ is set anew by show_ln().
    const DatasetRecord gone = *dataset_;
    const pugi::xml_node ln = current_ln_;
    own_edit([&] { config_.dataset.delete_dataset(gone); });
    dataset_.reset();
    if (next) select_in_ln_tree(next);
    else select_in_ln_tree(ln);
}

// ---- the document changed elsewhere (undo, redo, another page) ----

bool Iec61850DatasetsFrame::attached(pugi::xml_node node) const {
    // Climbs the parents until the root turns up; a null node, or one whose parents end elsewhere,
    // is not attached.
    const pugi::xml_node root = config_.root();
    for (pugi::xml_node n = node; n; n = n.parent())
        if (n == root) return true;
    return false;
}

void Iec61850DatasetsFrame::on_document_changed() {
    // The method doing the edit refreshes the page itself; rereading here would replace dataset_
    // in the middle of it and lose the members hidden by an unticked FC.
    if (own_edit_) return;
    signal_model_->set_ied_name(config_.get_ied_name());
    const QModelIndex at = ln_tree_->currentIndex();
    if (dataset_ && attached(dataset_->element)) {
        // Same dataset: its members and name as the document now has them;
        // the FCs the user unticked stay unticked.
        dataset_->name = dataset_->element.attribute("name").value();
        dataset_->fcda = config_.dataset.read_fcda_list(dataset_->element);
        // If the tree's current row is no longer that dataset, for instance after its rows were
        // rebuilt, the dataset is selected and loaded anew. Otherwise it is refreshed in place,
        // which keeps the open rows of the signal tree.
        const SclTreeNode* n = at.isValid() ? node_at(ln_tree_, at) : nullptr;
        if (!n || n->element != dataset_->element) return select_in_ln_tree(dataset_->element);
        show_dataset();
        signal_model_->set_members(&dataset_->fcda);
        return;
    }
    if (current_ln_ && attached(current_ln_)) {
        // The dataset went (an add undone): show the LN; a dataset that came
        // back (a delete undone) is shown when the user picks it.
        select_in_ln_tree(current_ln_);
        return;
    }
    // Neither the dataset nor its LN is left in the document, so the page starts over as when it
    // was opened.
    fill_ln_tree();
}

QWidget* make_datasets_view(const Iec61850ViewContext& context) {
    return new Iec61850DatasetsFrame(context.config, context.document, context.content_frame);
}

}  // namespace kvx::gui
