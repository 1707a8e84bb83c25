#include "iec61850/scl_tree_text_proxy.hpp"

#include <map>
#include <utility>

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "models/scl_tree_model.hpp"
#include "theme/theme.hpp"

namespace kvx::gui {

namespace {

/// A rounded frame around the badge text in the theme's muted colour; one
/// picture per text and colour.
QIcon badge(const QString& text) {
    const QString colour = get_colors().at("muted");
    static std::map<std::pair<QString, QString>, QIcon> made;
    auto& icon = made[{text, colour}];
    if (!icon.isNull()) return icon;
    constexpr qreal scale = 2;  // sharp on high-density screens too
    const QSize size = SclTreeTextProxy::BADGE_SIZE;
    QPixmap picture(size * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(colour), 1));
    painter.drawRoundedRect(QRectF(0.5, 1.5, size.width() - 2, size.height() - 3), 3, 3);
    QFont font = painter.font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, size.width() - 1, size.height()), Qt::AlignCenter, text);
    painter.end();
    icon = QIcon(picture);
    return icon;
}

}  // namespace

SclTreeTextProxy::SclTreeTextProxy(QString record_kind, QString record_badge, QObject* parent)
    : QIdentityProxyModel(parent), record_kind_(std::move(record_kind)), record_badge_(std::move(record_badge)) {}

QVariant SclTreeTextProxy::data(const QModelIndex& index, int role) const {
    if (role != Qt::DecorationRole && role != Qt::ToolTipRole) return QIdentityProxyModel::data(index, role);
    QString kind, short_kind;
    switch (static_cast<SclTreeNodeKind>(QIdentityProxyModel::data(index, SclTreeModel::KindRole).toInt())) {
        case SclTreeNodeKind::ied: kind = short_kind = QStringLiteral("IED"); break;
        case SclTreeNodeKind::ldevice: kind = QStringLiteral("Logical Device"), short_kind = QStringLiteral("LD"); break;
        case SclTreeNodeKind::ln: kind = QStringLiteral("Logical Node"), short_kind = QStringLiteral("LN"); break;
        case SclTreeNodeKind::record: kind = record_kind_, short_kind = record_badge_; break;
    }
    if (kind.isEmpty()) return {};
    if (role == Qt::DecorationRole) return badge(short_kind);
    return kind + QStringLiteral(": ") + QIdentityProxyModel::data(index, Qt::DisplayRole).toString();
}

}  // namespace kvx::gui
