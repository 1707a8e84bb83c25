/*
 * Runs the part shared by the control block pages: a tree of LNs and their blocks, a name entry
 * with add and delete buttons, and a space for the subclass's form. A selected row goes through
 * on_tree_current to show_ln, which sets ln_ and block_ and has the subclass clear and fill its
 * form. Edits go through own_edit, which merges typing into one undo step and marks the change as
 * the page's own. Changes from elsewhere reach on_document_changed, which selects the block again
 * or falls back to its LN. A subclass builds its form first and then calls start() once.
 */
#include "iec61850/report_goose_page.hpp"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <kvx/core/edit_history.hpp>
#include <kvx/scl/dataset_manager.hpp>
#include <kvx/scl/field_checks.hpp>
#include <kvx/scl/iec61850_config.hpp>

#include "document/config_document.hpp"
#include "iec61850/field_style.hpp"
#include "iec61850/scl_tree_text_proxy.hpp"
#include "iec61850/page_tree.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/edit_restore_support.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/qtr.hpp"
#include "widgets/tool_tip.hpp"

namespace kvx::gui {

ControlBlockPage::ControlBlockPage(kvx::scl::Iec61850Config& config, ConfigDocument* document, LogFrame* log,
                                   const ControlPageTexts& texts, QWidget* parent)
    : QWidget(parent), config_(config), document_(document), log_(log), texts_(texts) {
    // Creates widgets only. The tree's content needs load_nodes, whose override is not yet in
    // effect in this constructor, so that waits for start().
    build(texts);
}

ControlBlockPage::~ControlBlockPage() = default;

void ControlBlockPage::build(const ControlPageTexts& texts) {
    set_style_name(this, "TFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    outer_ = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(outer_);

    tree_ = make_page_tree(outer_);

    auto* editor = new QWidget(outer_);
    auto* editor_layout = new QVBoxLayout(editor);
    editor_layout->setContentsMargins(10, 0, 0, 0);
    auto* top = new QHBoxLayout();
    auto* label = new QLabel(qtr(texts.name_label) + QLatin1Char(':'), editor);
    top->addWidget(label);
    name_entry_ = new QLineEdit(editor);
    name_entry_->setObjectName(QStringLiteral("name"));
    set_style_name(name_entry_, "Normal.TEntry");
    new ToolTip(name_entry_, qtr(texts.name_tooltip));
    name_entry_->setProperty("tooltip_key", QString::fromUtf8(texts.name_tooltip));
    top->addWidget(name_entry_, 1);
    const int button_width = QFontMetrics(font()).horizontalAdvance(QStringLiteral("000")) + 24;
    // The tuples hold the addresses of the member pointers, so the loop stores the new buttons in
    // add_button_ and delete_button_.
    for (auto [button, text, tip] : {std::tuple{&add_button_, "+", texts.add_tooltip},
                                     std::tuple{&delete_button_, "-", texts.delete_tooltip}}) {
        *button = new QPushButton(QString::fromLatin1(text), editor);
        (*button)->setFixedWidth(button_width);
        (*button)->setProperty("tooltip_key", QString::fromLatin1(tip));
        new ToolTip(*button, qtr(tip));
        top->addWidget(*button);
    }
    editor_layout->addLayout(top);
    // Left empty here; the subclass puts its form into it. The stretch of 1 gives the form the
    // height that the name row does not need.
    form_layout_ = new QVBoxLayout();
    editor_layout->addLayout(form_layout_, 1);
    outer_->setStretchFactor(0, 1);
    outer_->setStretchFactor(1, 4);

    connect(add_button_, &QPushButton::clicked, this, [this] { add(); });
    connect(delete_button_, &QPushButton::clicked, this, [this] { remove(); });
    // Typing only checks and colours the name. The document changes once editing is finished, so
    // half-typed names are not written.
    connect(name_entry_, &QLineEdit::textChanged, this, [this] { live_check_name(); });
    connect(name_entry_, &QLineEdit::editingFinished, this, [this] { rename(); });
    EditRestoreSupport::attach(
        name_entry_, [this] { return name_entry_->text(); }, [this](const QString& v) { name_entry_->setText(v); },
        [this] { live_check_name(); });

    // The tree takes a quarter of a wide page once it is laid out.
    QTimer::singleShot(200, this, [this] {
        // At a width of 1001 the tree gets 240 and the form the remaining 761, so rounding loses
        // no pixel. Pages up to 600 wide keep the split given by the stretch factors.
        const int width = outer_->width();
        if (width > 600) outer_->setSizes({width * 24 / 100, width - width * 24 / 100});
    });
}

void ControlBlockPage::start() {
    model_ = new SclTreeModel(document_, [this] { return load_nodes(); }, {}, this);
    proxy_ = new SclTreeTextProxy(QString::fromLatin1(texts_.record_prefix), this);
    proxy_->setSourceModel(model_);
    tree_->setModel(proxy_);
    // A block added or removed (here, by undo or on another page) builds the
    // rows anew: they open as they did when the page was filled.
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] { open_rows(); });
    // Connected after setModel, because the view gets a new selection model there and a connection
    // to an earlier one would be lost.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (!syncing_) on_tree_current(current);
    });
    // After the tree's model has read the document again.
    if (document_) connect(document_, &ConfigDocument::changed, this, [this] { on_document_changed(); });
    fill_tree();
}

const SclTreeNode* ControlBlockPage::node_at(const QModelIndex& proxy_index) const {
    // The view works with proxy indexes while the nodes belong to the source model, so an index
    // has to be mapped before the lookup.
    return model_->node(proxy_->mapToSource(proxy_index));
}

// ---- the tree ----

void ControlBlockPage::fill_tree() {
    pugi::xml_node first_ln, first_block;
    std::vector<const SclTreeNode*> work;
    // Pushed from last to first, as are the children below, so that the stack gives the nodes back
    // from top to bottom and "first" means the topmost row.
    for (int r = model_->rowCount() - 1; r >= 0; --r) work.push_back(model_->node(model_->index(r, 0)));
    while (!work.empty()) {
        const SclTreeNode* n = work.back();
        work.pop_back();
        if (n->kind == SclTreeNodeKind::ln && !first_ln &&
            (!texts_.first_ln_is_lln0 || n->name == QLatin1String("LLN0")))
            first_ln = n->element;
        if (n->kind == SclTreeNodeKind::record && !first_block) first_block = n->element;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) work.push_back(it->get());
    }
    open_rows();
    // A block is preferred even if it lies under a later LN than first_ln. With neither, the form
    // is emptied and the add button disabled.
    if (first_block) select_in_tree(first_block);
    else if (first_ln) select_in_tree(first_ln);
    else show_ln({}, {});
    // Put off to the event loop so that it follows the scrolling to the selected row done by
    // select_in_tree.
    QTimer::singleShot(0, this, [this] { tree_->scrollToTop(); });
}

void ControlBlockPage::open_rows() {
    // IED and LD rows open; an LN row open when it holds blocks.
    tree_->collapseAll();
    // The invalid index stands for the tree's root, whose rows are the top-level ones.
    std::vector<QModelIndex> rows{QModelIndex()};
    while (!rows.empty()) {
        const QModelIndex parent = rows.back();
        rows.pop_back();
        for (int r = 0; r < proxy_->rowCount(parent); ++r) {
            const QModelIndex at = proxy_->index(r, 0, parent);
            const SclTreeNode* n = node_at(at);
            if (!n || n->kind == SclTreeNodeKind::record) continue;
            if (n->kind != SclTreeNodeKind::ln || !n->children.empty()) tree_->expand(at);
            rows.push_back(at);
        }
    }
}

// Searches the tree for the row of an element and shows it. If no row has the element, the
// selection and the form stay as they are.
void ControlBlockPage::select_in_tree(pugi::xml_node element) {
    std::vector<QModelIndex> work{QModelIndex()};
    while (!work.empty()) {
        const QModelIndex parent = work.back();
        work.pop_back();
        for (int r = 0; r < proxy_->rowCount(parent); ++r) {
            const QModelIndex at = proxy_->index(r, 0, parent);
            const SclTreeNode* n = node_at(at);
            if (n && n->element == element) {
                for (QModelIndex up = at.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
                // Setting the current row would signal on_tree_current only if the row really
                // changed. The flag mutes that signal and the call below replaces it, so the form
                // is loaded exactly once, even for a row that was already current.
                syncing_ = true;
                tree_->setCurrentIndex(at);
                syncing_ = false;
                tree_->scrollTo(at);
                on_tree_current(at);
                return;
            }
            if (n && n->kind != SclTreeNodeKind::record) work.push_back(at);
        }
    }
}

void ControlBlockPage::on_tree_current(const QModelIndex& index) {
    const SclTreeNode* n = node_at(index);
    if (!n) return;
    // An LN row shows an empty form ready for adding, a block row shows the block with its LN.
    // Other rows, such as an IED, leave the form unchanged.
    if (n->kind == SclTreeNodeKind::ln) show_ln(n->element, {});
    else if (n->kind == SclTreeNodeKind::record && n->parent) show_ln(n->parent->element, n->element);
}

void ControlBlockPage::show_ln(pugi::xml_node ln, pugi::xml_node block) {
    ln_ = ln;
    // The block is dropped before the form is emptied and set again before it is filled, so
    // handlers do not act on the previous block in between. loading_ covers both phases.
    block_ = {};
    last_merge_key_.clear();
    loading_ = true;
    name_entry_->setText({});
    set_style_name(name_entry_, "Normal.TEntry");
    clear_form();
    loading_ = false;
    name_entry_->setEnabled(false);
    delete_button_->setEnabled(false);
    add_button_->setEnabled(bool(ln));
    if (!block) return;
    block_ = block;
    loading_ = true;
    name_entry_->setEnabled(true);
    delete_button_->setEnabled(true);
    name_entry_->setText(QString::fromUtf8(block.attribute("name").value()));
    fill_form();
    loading_ = false;
    live_check_name();
}

// ---- add, rename, delete ----

void ControlBlockPage::add() {
    if (!ln_) return;
    const auto [allowed, max] = can_create();
    if (!allowed) {
        AppMessageBox::showwarning(qtr(texts_.limit_title),
                                   qtr(texts_.limit_text) + QLatin1Char(' ') + QString::number(max) + QLatin1Char('.'),
                                   this);
        return;
    }
    const std::vector<std::string> names = block_names();
    std::string name = texts_.new_name;
    // If "rcbNew" and "rcbNew1" are taken, the loop ends with "rcbNew2". The number is appended to
    // the base name each time, not to the last attempt.
    for (int i = 1; std::find(names.begin(), names.end(), name) != names.end(); ++i)
        name = texts_.new_name + std::to_string(i);
    pugi::xml_node created;
    try {
        own_edit({}, [&] { created = create_block(ln_, name); });
    } catch (const std::exception& e) {
        // own_edit has already reset its flags before rethrowing, so the page stays usable and
        // keeps its current selection.
        log_error(e);
        return;
    }
    if (created) select_in_tree(created);
}

void ControlBlockPage::live_check_name() {
    if (!block_) return set_style_name(name_entry_, "Normal.TEntry");
    const std::string text = kvx::scl::trim_copy(name_entry_->text().toStdString());
    kvx::scl::ValidationResult check = check_name(text);
    // The block's own name is in the list too, so an unchanged name must skip the search or it
    // would count as its own duplicate.
    if (check.ok && text != block_.attribute("name").value()) {
        const std::vector<std::string> names = block_names();
        if (std::find(names.begin(), names.end(), text) != names.end()) check = kvx::scl::ValidationResult::invalid(text);
    }
    show_check_result(name_entry_, check);
}

void ControlBlockPage::rename() {
    if (!block_ || loading_) return;
    const std::string current = block_.attribute("name").value();
    const std::string name = kvx::scl::trim_copy(name_entry_->text().toStdString());
    // editingFinished can come twice for one entry, on Return and again when the focus leaves. The
    // second time the names are equal and no further edit is made.
    if (name == current) return set_style_name(name_entry_, "Normal.TEntry");
    const std::vector<std::string> names = block_names();
    if (!check_name(name).ok || std::find(names.begin(), names.end(), name) != names.end()) {
        // Refused: the entry gets back the name the block keeps, shown as
        // the valid name it is (the error was shown while typing).
        name_entry_->blockSignals(true);
        name_entry_->setText(QString::fromStdString(current));
        name_entry_->blockSignals(false);
        return live_check_name();
    }
    own_edit({}, [&] { rename_block(name); });
    // Loads the form again, so the entry shows the name as stored, without the spaces typed around
    // it.
    select_in_tree(block_);
}

void ControlBlockPage::remove() {
    if (!block_) return;
    const QString name = QString::fromUtf8(block_.attribute("name").value());
    if (!AppMessageBox::askyesno(qtr(texts_.delete_tooltip),
                                 qtr(texts_.delete_text) + QStringLiteral(" '") + name + QStringLiteral("' ?"), this))
        return;
    // The neighbour to show next: the previous block of the LN, else the next one.
    pugi::xml_node next;
    // Chosen before the deletion, while the rows still exist. Deleting row 2 shows row 1; deleting
    // row 0 shows what was row 1. The last block of an LN has no neighbour, and the LN itself is
    // shown.
    const QModelIndex at = tree_->currentIndex();
    if (at.isValid()) {
        const QModelIndex sibling = at.row() > 0 ? at.sibling(at.row() - 1, 0) : at.sibling(at.row() + 1, 0);
        const SclTreeNode* n = sibling.isValid() ? node_at(sibling) : nullptr;
        if (n && n->kind == SclTreeNodeKind::record) next = n->element;
    }
    // A copy, because ln_ follows the tree's current row and that may move while the block is
    // being deleted.
    const pugi::xml_node ln = ln_;
    own_edit({}, [&] { delete_block(); });
    // The handle refers to the removed element, so it is dropped before anything can read it.
    block_ = {};
    if (next) select_in_tree(next);
    else select_in_tree(ln);
}

// ---- edits and the document ----

void ControlBlockPage::own_edit(const std::string& key, const std::function<void()>& edit) {
    kvx::EditHistory& history = config_.history;
    // Merging needs the same key as the last edit and a history that has not moved since, with no
    // redo pending. Typing 1, 10, 100 into one entry thus makes one step, while an undo or an edit
    // from another page in between starts a new one.
    const bool merge = !key.empty() && key == last_merge_key_ && history.index() == last_merge_index_ &&
                       history.can_undo() && !history.can_redo();
    // While this is set, on_document_changed ignores the change signal. Otherwise the form would
    // be loaded again under the user's cursor at every key press.
    own_edit_ = true;
    try {
        if (merge) {
            auto step = history.amend();
            edit();
            step.commit();
        } else {
            edit();
        }
    } catch (...) {
        // Reset on failure too, or the page would go on ignoring changes made elsewhere. The
        // cleared key keeps the next edit from joining a failed one.
        own_edit_ = false;
        last_merge_key_.clear();
        throw;
    }
    own_edit_ = false;
    // An empty key is stored as well, so a tick between two bits of typing ends the merging. The
    // index is read after the edit, as that is the position the next edit must find.
    last_merge_key_ = key;
    last_merge_index_ = history.index();
}

std::string ControlBlockPage::merge_key(std::string_view key) const {
    // The node's hash is part of the key, so typing into the same field of another block does not
    // join the earlier step.
    return std::to_string(block_.hash_value()) + "/" + std::string(key);
}

void ControlBlockPage::end_merge_on_leave(QLineEdit* entry) {
    connect(entry, &QLineEdit::editingFinished, this, [this] { last_merge_key_.clear(); });
}

void ControlBlockPage::fill_dataset_choices(QComboBox* combo, const std::string& value) const {
    // Refilling the combo changes its index several times; unblocked, those changes would reach
    // the page's handler as choices of the user.
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItem(QString::fromLatin1(NO_DATASET));
    if (ln_)
        for (pugi::xml_node ds : config_.children(ln_, "DataSet")) {
            const std::string name = ds.attribute("name").value();
            // Compared without regard to case or surrounding spaces, so spellings that differ only
            // in these are left out as well.
            if (name.empty() || kvx::scl::upper_ascii(kvx::scl::trim_copy(name)) == kvx::scl::MMSDIRECT_DATASET)
                continue;
            combo->addItem(QString::fromStdString(name));
        }
    // With datasets A and B the items are 0 for none, 1 for A and 2 for B. A value C is not found,
    // is appended as item 3 and becomes current through count() - 1.
    const int at = value.empty() ? 0 : combo->findText(QString::fromStdString(value));
    if (at < 0) combo->addItem(QString::fromStdString(value));  // a dataset the LN does not hold: shown as it is
    combo->setCurrentIndex(at < 0 ? combo->count() - 1 : at);
}

std::string ControlBlockPage::dataset_choice(const QComboBox* combo) {
    const std::string text = combo->currentText().toStdString();
    // Reverses fill_dataset_choices: the entry that stands for no dataset becomes an empty string
    // again.
    return text == NO_DATASET ? std::string() : text;
}

void ControlBlockPage::log_error(const std::exception& error) const {
    if (log_) log_->log_error(QString::fromUtf8(error.what()));
}

bool ControlBlockPage::attached(pugi::xml_node node) const {
    const pugi::xml_node root = config_.root();
    // A node taken out of the document, for example by undoing its creation, has no chain of
    // parents up to the root.
    for (pugi::xml_node n = node; n; n = n.parent())
        if (n == root) return true;
    return false;
}

void ControlBlockPage::on_document_changed() {
    if (own_edit_) return;
    last_merge_key_.clear();
    // Falls back step by step: the block if it is still in the document, else its LN, else the
    // first row worth showing, as when the page was opened.
    if (block_ && attached(block_)) return select_in_tree(block_);
    if (ln_ && attached(ln_)) return select_in_tree(ln_);
    fill_tree();
}

}  // namespace kvx::gui
