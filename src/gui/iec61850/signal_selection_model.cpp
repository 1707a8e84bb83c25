/*
 * Serves an owned tree of signal items to Qt views and keeps one selection mark per item. The
 * index lists the items in pre-order, and the parent and state vectors run parallel to it, so an
 * item's position leads to its parent and its mark. Model indexes carry plain pointers into the
 * tree, which is why its vectors must not be resized or moved after construction. Marks are
 * computed bottom-up from the dataset members, and changed rows are announced to the views.
 */
#include "iec61850/signal_selection_model.hpp"

#include <unordered_map>

#include <kvx/core/paths.hpp>

namespace kvx::gui {

namespace {

using kvx::scl::DatasetManager;
using kvx::scl::FcdaRecord;
using kvx::scl::SignalItem;
using kvx::scl::SignalKind;

// Joins the four parts that identify a logical node into a lookup key. The separator keeps
// different splits apart: "ab" + "c" and "a" + "bc" would otherwise give the same key. The 3 in
// the reserve counts the separators.
std::string ln_context(std::string_view ld_inst, std::string_view prefix, std::string_view ln_class,
                       std::string_view ln_inst) {
    std::string key;
    key.reserve(ld_inst.size() + prefix.size() + ln_class.size() + ln_inst.size() + 3);
    key.append(ld_inst).append(1, '\x1f').append(prefix).append(1, '\x1f').append(ln_class).append(1, '\x1f').append(ln_inst);
    return key;
}

bool has_image(const SignalItem& item) { return item.kind != SignalKind::ied && item.kind != SignalKind::ldevice; }

QString picture_path(const char* name) {
    return QString::fromStdString(kvx::resource_path(std::string("png/tree_flags/") + name).string());
}

}  // namespace

// Rows that carry a mark picture start with a space, IED and logical device rows do not. The
// functional constraint is appended only when present: "ST" ends the text with " (ST)".
QString signal_row_text(const SignalItem& item) {
    const QString name = QString::fromStdString(item.name);
    switch (item.kind) {
        case SignalKind::ied: return QStringLiteral("IED: ") + name;
        case SignalKind::ldevice: return QStringLiteral("Logical Device: ") + name;
        case SignalKind::ln: return QStringLiteral(" Logical Node: ") + name;
        case SignalKind::do_: return QStringLiteral(" DO: ") + name;
        case SignalKind::sdo:
        case SignalKind::da:
        case SignalKind::bda: break;
    }
    QString text = QLatin1Char(' ') + QString::fromLatin1(kvx::scl::kind_name(item.kind).data()).toUpper() +
                   QStringLiteral(": ") + name;
    if (!item.fc.empty()) text += QStringLiteral(" (") + QString::fromStdString(item.fc) + QLatin1Char(')');
    return text;
}

// The index is built from tree_ after the move, not from the parameter, so its pointers refer to
// the items this model owns. This relies on tree_ being declared before index_. Top-level items
// keep a null parent.
SignalSelectionModel::SignalSelectionModel(std::vector<SignalItem> tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(std::move(tree)), index_(tree_) {
    parent_.assign(index_.size(), nullptr);
    for (const SignalItem* item : index_.items())
        for (const SignalItem& child : item->children) parent_[index_.position(child)] = item;
    states_.assign(index_.size(), SelectionState::empty);
    images_[static_cast<int>(SelectionState::empty)] = QPixmap(picture_path("no_select.png"));
    images_[static_cast<int>(SelectionState::partial)] = QPixmap(picture_path("part_select.png"));
    images_[static_cast<int>(SelectionState::checked)] = QPixmap(picture_path("full_select.png"));
}

const SignalItem* SignalSelectionModel::item(const QModelIndex& index) const {
    return index.isValid() ? static_cast<const SignalItem*>(index.internalPointer()) : nullptr;
}

QModelIndex SignalSelectionModel::index_of(const SignalItem* item) const {
    if (!item) return {};
    const std::size_t pos = index_.position(*item);
    if (pos == kvx::scl::SignalItemIndex::npos) return {};
    // Siblings lie side by side in one vector, so the row is the distance from the first of them:
    // the third child gives 2. Top-level items are measured from the start of tree_.
    const SignalItem* p = parent_[pos];
    const SignalItem* first = p ? p->children.data() : tree_.data();
    return createIndex(static_cast<int>(item - first), 0, const_cast<SignalItem*>(item));
}

QModelIndex SignalSelectionModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const std::vector<SignalItem>& list = parent.isValid() ? item(parent)->children : tree_;
    if (row >= static_cast<int>(list.size())) return {};
    return createIndex(row, 0, const_cast<SignalItem*>(&list[static_cast<std::size_t>(row)]));
}

QModelIndex SignalSelectionModel::parent(const QModelIndex& child) const {
    const SignalItem* i = item(child);
    // A top-level item has a null parent, which index_of() turns into the invalid index that Qt
    // takes for the root.
    return i ? index_of(parent_[index_.position(*i)]) : QModelIndex();
}

int SignalSelectionModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return static_cast<int>(parent.isValid() ? item(parent)->children.size() : tree_.size());
}

int SignalSelectionModel::columnCount(const QModelIndex&) const { return 1; }

QVariant SignalSelectionModel::data(const QModelIndex& index, int role) const {
    const SignalItem* i = item(index);
    if (!i) return {};
    switch (role) {
        case Qt::DisplayRole: return signal_row_text(*i);
        case Qt::DecorationRole:
            if (!has_image(*i)) return {};
            return images_[static_cast<int>(states_[index_.position(*i)])];
        case StateRole: return has_image(*i) ? static_cast<int>(states_[index_.position(*i)]) : -1;
        default: return {};
    }
}

Qt::ItemFlags SignalSelectionModel::flags(const QModelIndex& index) const {
    const SignalItem* i = item(index);
    if (!i) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Tells views that a leaf can never be expanded, so they need not ask for its children.
    if (i->children.empty()) f |= Qt::ItemNeverHasChildren;
    return f;
}

// Recomputes the marks of positions begin up to, but not including, end. The range must hold whole
// subtrees, because a parent's mark is derived from its children's states. A null members pointer
// leaves the lookup empty, so every row in the range becomes empty.
void SignalSelectionModel::mark_range(std::size_t begin, std::size_t end, const std::vector<FcdaRecord>* members,
                                      bool announce) {
    // Members by logical node, so a row is compared with its own node's only.
    std::unordered_map<std::string, std::vector<const FcdaRecord*>> by_ln;
    if (members)
        for (const FcdaRecord& f : *members) by_ln[ln_context(f.ldInst, f.prefix, f.lnClass, f.lnInst)].push_back(&f);
    const std::vector<const FcdaRecord*> none;
    std::string cached_key;
    // Neighbouring rows mostly share a logical node, so the last lookup is reused. The initial
    // empty key never equals a real one, which always contains separators, so the first row does a
    // lookup. The pointer stays valid because by_ln no longer changes.
    const std::vector<const FcdaRecord*>* cached = &none;
    // Pre-order reversed: every child is marked before its parent.
    for (std::size_t pos = end; pos-- > begin;) {
        const SignalItem& i = *index_.items()[pos];
        SelectionState s = SelectionState::empty;
        if (!has_image(i)) {
            // A leaf, or a row with a functional constraint, is compared with the members
            // directly. For the latter the children are not consulted, so its mark can differ from
            // theirs.
            s = SelectionState::empty;
        } else if (i.children.empty() || !i.fc.empty()) {
            std::string key = ln_context(i.ldInst, i.prefix, i.lnClass, i.lnInst);
            if (key != cached_key) {
                auto it = by_ln.find(key);
                cached = it == by_ln.end() ? &none : &it->second;
                cached_key = std::move(key);
            }
            for (const FcdaRecord* f : *cached)
                if (DatasetManager::fcda_matches_item(*f, i)) {
                    s = SelectionState::checked;
                    break;
                }
        } else {
            // Children checked and empty give all = false, any = true, hence partial; a single
            // partial child also makes its parent partial. The list is not empty here, as
            // childless rows took the branch above.
            bool all = true, any = false;
            for (const SignalItem& c : i.children) {
                const SelectionState cs = states_[index_.position(c)];
                all = all && cs == SelectionState::checked;
                any = any || cs != SelectionState::empty;
            }
            s = all ? SelectionState::checked : (any ? SelectionState::partial : SelectionState::empty);
        }
        if (states_[pos] == s) continue;
        states_[pos] = s;
        if (announce) {
            const QModelIndex at = index_of(&i);
            emit dataChanged(at, at, {Qt::DecorationRole, StateRole});
        }
    }
}

void SignalSelectionModel::set_members(const std::vector<FcdaRecord>* members) {
    mark_range(0, index_.size(), members, true);
}

// Climbs from the item to its logical node and marks that subtree again, the node's own row
// included. Rows of IED and logical device kind carry no mark, so they need no update. The members
// must be the dataset's full list, since marks are rebuilt rather than adjusted. Without a logical
// node above the item, the whole tree is marked.
void SignalSelectionModel::update_members_of(const SignalItem& item, const std::vector<FcdaRecord>& members) {
    std::size_t pos = index_.position(item);
    if (pos == kvx::scl::SignalItemIndex::npos) return;
    while (parent_[pos] && index_.items()[pos]->kind != SignalKind::ln) pos = index_.position(*parent_[pos]);
    if (index_.items()[pos]->kind != SignalKind::ln) return set_members(&members);
    mark_range(pos, index_.subtree_end(pos), &members, true);
}

void SignalSelectionModel::set_ied_name(const std::string& name) {
    // The name is changed in place, so item pointers and existing model indexes stay valid.
    if (tree_.empty() || tree_.front().name == name) return;
    tree_.front().name = name;
    const QModelIndex at = index(0, 0);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

}  // namespace kvx::gui
