#pragma once
// Item models of the external references page: the subscription inputs of the
// local device and the GOOSE data of one external IED as trees of rows, and
// the existing subscriptions (ExtRefs) as a table. Rows are laid out once from
// the engine's records; the page reads the records again after every change
// of the document and gives the models new rows.
//
// Every row of the GOOSE tree carries a filter text: its own text together
// with those of the rows above it and the dataset of its control, so that a
// filter on a control's (or logical node's) name keeps everything below it.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QString>

#include <kvx/scl/external_references_manager.hpp>
#include <kvx/scl/signal_item.hpp>

namespace kvx::gui {

/// Whether a pairable row's address is taken by an existing subscription.
enum class UsageMark { none, free, busy };

/// One row of a signal tree: a local signal item or an external GOOSE node
/// (or neither, for grouping rows).
struct SignalRow {
    QString text;
    QString filter_text;
    UsageMark mark = UsageMark::none;
    /// Internal address (local rows) or external tree path (external rows);
    /// empty for rows that stand for no signal.
    QString address;
    const kvx::scl::SignalItem* local = nullptr;
    const kvx::scl::ExternalNode* external = nullptr;
    SignalRow* parent = nullptr;
    int row = 0;  // place among its siblings
    std::vector<std::unique_ptr<SignalRow>> children;
};

/// The rows of one tree together with the engine records they point into.
struct SignalRows {
    std::vector<std::unique_ptr<SignalRow>> roots;
    std::shared_ptr<const std::vector<kvx::scl::SignalItem>> local_records;
    std::shared_ptr<const std::vector<kvx::scl::ExternalNode>> external_records;
    /// Pairable rows by address.
    std::unordered_map<std::string, const SignalRow*> by_address;
    /// Depth of the deepest row shown open (rows below it start closed).
    int open_depth = 0;
};

/// The local subscription inputs: logical nodes named GSBIGGIO..., their data
/// objects except Beh, Blk, Mod, Health and NamPlt, and below them only the
/// attribute subVal and its sub-attributes. `ld_inst` empty lays out every
/// logical device; `address_of` gives an item's internal address.
SignalRows local_input_rows(std::shared_ptr<const std::vector<kvx::scl::SignalItem>> tree, const std::string& ld_inst,
                            const std::set<std::string>& used_internal,
                            const std::function<std::string(const kvx::scl::SignalItem&)>& address_of);

/// The GOOSE data of one external IED: per control its logical nodes, data
/// objects (with FC) and the BOOLEAN attributes, or structures holding one.
SignalRows external_goose_rows(std::shared_ptr<const std::vector<kvx::scl::ExternalNode>> tree,
                               const std::set<std::string>& used_external);

/// A tree of signal rows; the decoration is the usage mark.
class SignalRowModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int AddressRole = Qt::UserRole + 1;
    static constexpr int FilterRole = Qt::UserRole + 2;

    explicit SignalRowModel(QObject* parent = nullptr);

    /// Takes new rows (a model reset).
    void set_rows(SignalRows rows);
    const SignalRows& rows() const { return rows_; }
    const SignalRow* row(const QModelIndex& index) const;
    QModelIndex index_of(const SignalRow* row) const;
    /// The pairable row of `address`, or an invalid index.
    QModelIndex find_address(const std::string& address) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    SignalRows rows_;
    QIcon busy_;
    QIcon free_;
};

/// One existing subscription as the table shows it.
struct ExtRefRow {
    kvx::scl::ExtRefRecord record;
    QString filter_text;
};

/// The existing subscriptions: internal address, external address and the
/// "Remove" action cell.
class ExtRefTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int FilterRole = SignalRowModel::FilterRole;
    static constexpr int ACTION_COLUMN = 2;

    explicit ExtRefTableModel(QObject* parent = nullptr);

    void set_rows(std::vector<ExtRefRow> rows);
    const std::vector<ExtRefRow>& rows() const { return rows_; }
    /// The row holding the ExtRef element, else one with the same two addresses; -1 when none.
    int find(const kvx::scl::ExtRefRecord& record) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ExtRefRow> rows_;
};

/// The filter over a model's FilterRole: case-insensitive, a parent stays
/// while one of its descendants matches (when recursive filtering is on).
///
/// A new text is applied as one change of the layout: the incremental
/// removal and insertion of rows that a proxy does otherwise costs a tree of
/// thousands of rows a quarter of a second per keystroke.
class ExternalFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ExternalFilterModel(QAbstractItemModel* source, QObject* parent = nullptr);
    void set_text(const QString& text);
    const QString& text() const { return text_; }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

private:
    QString text_;
};

}  // namespace kvx::gui
