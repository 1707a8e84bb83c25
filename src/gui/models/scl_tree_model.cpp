/*
 * Presents the tree delivered by loader_ as a single-column Qt item model. The model owns the
 * nodes in roots_, and each index carries a pointer to its node, so an index stays usable just as
 * long as that node lives. A rename goes from setData to renamer_ and comes back through refresh,
 * which loads the tree again; a change of the document leads to refresh directly. refresh keeps
 * the existing nodes while the structure is unchanged and resets the model otherwise.
 */
#include "models/scl_tree_model.hpp"

#include "document/config_document.hpp"

namespace kvx::gui {

namespace {

// Must run on every newly loaded tree before views see it, as parent and index_of rely on these
// links. Nodes sit behind smart pointers, so moving the list leaves the links valid.
void link_parents(SclTreeNodes& nodes, SclTreeNode* parent) {
    // The tree is as deep as the SCL structure (four levels): no unbounded recursion.
    for (auto& n : nodes) {
        n->parent = parent;
        link_parents(n->children, n.get());
    }
}

// Names are left out on purpose of the comparison: a renamed record keeps the shape, while two
// swapped elements or an added child change it.
bool same_shape(const SclTreeNodes& a, const SclTreeNodes& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i]->kind != b[i]->kind || a[i]->element != b[i]->element || !same_shape(a[i]->children, b[i]->children))
            return false;
    return true;
}

}  // namespace

SclTreeModel::SclTreeModel(ConfigDocument* document, Loader loader, Renamer renamer, QObject* parent)
    : QAbstractItemModel(parent), loader_(std::move(loader)), renamer_(std::move(renamer)) {
    roots_ = loader_();
    link_parents(roots_, nullptr);
    // Without a document the tree is refreshed by setData or an explicit call alone. Changes
    // signalled during a rename are skipped, because a reset at that point would destroy the node
    // renamer_ still holds by reference.
    if (document) connect(document, &ConfigDocument::changed, this, [this] {
            if (!applying_) refresh();
        });
}

const SclTreeNode* SclTreeModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<const SclTreeNode*>(index.internalPointer()) : nullptr;
}

const SclTreeNodes& SclTreeModel::siblings(const SclTreeNode* node) const {
    return node && node->parent ? node->parent->children : roots_;
}

// Searches the siblings for the row, since nodes do not store it. A null node, such as the parent
// of a root, gives the invalid index that Qt expects for the top level.
QModelIndex SclTreeModel::index_of(const SclTreeNode* node) const {
    if (!node) return {};
    const SclTreeNodes& list = siblings(node);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == node) return createIndex(static_cast<int>(i), 0, const_cast<SclTreeNode*>(node));
    return {};
}

QModelIndex SclTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const SclTreeNodes& list = parent.isValid() ? node(parent)->children : roots_;
    if (row >= static_cast<int>(list.size())) return {};
    return createIndex(row, 0, list[static_cast<std::size_t>(row)].get());
}

QModelIndex SclTreeModel::parent(const QModelIndex& child) const {
    const SclTreeNode* n = node(child);
    return n ? index_of(n->parent) : QModelIndex();
}

int SclTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt convention children hang on column 0. The invalid root index has column -1 and passes.
    if (parent.column() > 0) return 0;
    return static_cast<int>(parent.isValid() ? node(parent)->children.size() : roots_.size());
}

int SclTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant SclTreeModel::data(const QModelIndex& index, int role) const {
    const SclTreeNode* n = node(index);
    if (!n) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return n->name;
    if (role == KindRole) return static_cast<int>(n->kind);
    return {};
}

Qt::ItemFlags SclTreeModel::flags(const QModelIndex& index) const {
    const SclTreeNode* n = node(index);
    if (!n) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (n->kind == SclTreeNodeKind::record && renamer_) f |= Qt::ItemIsEditable;
    // Cannot go stale: a node that gains children changes the shape, and that resets the model.
    if (n->children.empty()) f |= Qt::ItemNeverHasChildren;
    return f;
}

bool SclTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const SclTreeNode* n = node(index);
    // Repeats the conditions of flags, because setData can be called without asking for the flags
    // first.
    if (role != Qt::EditRole || !n || n->kind != SclTreeNodeKind::record || !renamer_) return false;
    const QString name = value.toString();
    if (name == n->name) return false;
    applying_ = true;
    const bool done = renamer_(*n, name.toStdString());
    applying_ = false;
    if (!done) return false;
    // The name shown afterwards is the one loader_ returns, which may differ from the typed one. n
    // must not be used from here on, as a reset frees it.
    refresh();
    return true;
}

void SclTreeModel::refresh() {
    SclTreeNodes fresh = loader_();
    if (!same_shape(roots_, fresh)) {
        beginResetModel();
        roots_ = std::move(fresh);
        // Links are set before endResetModel, because views ask for parents as soon as the reset
        // ends.
        link_parents(roots_, nullptr);
        endResetModel();
        return;
    }
    // Same elements in the same places: keep the nodes (and every index the
    // views hold), take over the names that changed.
    std::vector<std::pair<SclTreeNode*, const SclTreeNode*>> work;
    // Walks both trees in step; the equal shape guarantees that each index exists on both sides.
    // Renaming one record among forty emits one dataChanged, and selection and expansion survive.
    for (std::size_t i = 0; i < roots_.size(); ++i) work.emplace_back(roots_[i].get(), fresh[i].get());
    while (!work.empty()) {
        // Copies the pair, since pop_back destroys the stored one.
        auto [mine, theirs] = work.back();
        work.pop_back();
        if (mine->name != theirs->name) {
            mine->name = theirs->name;
            const QModelIndex at = index_of(mine);
            emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
        }
        for (std::size_t i = 0; i < mine->children.size(); ++i)
            work.emplace_back(mine->children[i].get(), theirs->children[i].get());
    }
}

}  // namespace kvx::gui
