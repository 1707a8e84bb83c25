/*
 * Puts a prefix naming the kind before the display text of a tree row and passes the rows, indexes
 * and other roles of the source model through unchanged.
 */
#include "iec61850/scl_tree_text_proxy.hpp"

#include <utility>

#include "models/scl_tree_model.hpp"

namespace kvx::gui {

SclTreeTextProxy::SclTreeTextProxy(QString record_prefix, QObject* parent)
    : QIdentityProxyModel(parent), record_prefix_(std::move(record_prefix)) {}

QVariant SclTreeTextProxy::data(const QModelIndex& index, int role) const {
    QVariant value = QIdentityProxyModel::data(index, role);
    if (role != Qt::DisplayRole) return value;
    // The kind comes from the base class's data(), so it is the source's own value; an ln row "X"
    // reads "Logical Node: X".
    switch (static_cast<SclTreeNodeKind>(QIdentityProxyModel::data(index, SclTreeModel::KindRole).toInt())) {
        case SclTreeNodeKind::ied: return QStringLiteral("IED: ") + value.toString();
        case SclTreeNodeKind::ldevice: return QStringLiteral("Logical Device: ") + value.toString();
        case SclTreeNodeKind::ln: return QStringLiteral("Logical Node: ") + value.toString();
        case SclTreeNodeKind::record: return record_prefix_ + value.toString();
    }
    return value;
}

QModelIndexList SclTreeTextProxy::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                        Qt::MatchFlags flags) const {
    // This implementation reads candidates through the virtual data(), so prefixes are included.
    return QAbstractItemModel::match(start, role, value, hits, flags);
}

}  // namespace kvx::gui
