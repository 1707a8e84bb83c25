#pragma once
// The IEC 61850 pages' trees of the local IED show each row by its name alone,
// so that long names stay whole in a narrow pane. The kind of the row ("IED",
// "Logical Device", "Logical Node" and the page's own records: "DataSet",
// "Report Control Block", "GSE Control") is a small badge before the name and
// is spelt out in the row's tooltip.
#include <QIdentityProxyModel>
#include <QSize>
#include <QString>

namespace kvx::gui {

class SclTreeTextProxy : public QIdentityProxyModel {
public:
    /// The size of the kind badges; the trees show icons at this size.
    static constexpr QSize BADGE_SIZE{30, 16};

    /// `record_kind` names the page's records ("Report Control Block"),
    /// `record_badge` is their badge ("RCB").
    SclTreeTextProxy(QString record_kind, QString record_badge, QObject* parent);
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString record_kind_;
    QString record_badge_;
};

}  // namespace kvx::gui
