#pragma once
// The IEC 61850 pages' trees of the local IED show each row with its kind:
// "IED: ", "Logical Device: ", "Logical Node: " and the page's own record
// prefix ("DataSet: ", "Report Control Block: ", "GSE Control: ").
#include <QIdentityProxyModel>
#include <QString>

namespace kvx::gui {

class SclTreeTextProxy : public QIdentityProxyModel {
public:
    SclTreeTextProxy(QString record_prefix, QObject* parent);
    QVariant data(const QModelIndex& index, int role) const override;
    /// Matches the texts shown here (the identity proxy would search the
    /// source's texts, which lack the prefixes), so that typing in the tree
    /// and finding a row by its label see what the user sees.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

private:
    QString record_prefix_;
};

}  // namespace kvx::gui
