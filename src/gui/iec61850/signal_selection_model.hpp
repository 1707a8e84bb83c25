#pragma once
// The local signal tree of the datasets page as a Qt item model, with the
// selection mark of every row against the members of the shown dataset:
// checked (wholly in the dataset), partial (something below it is) or empty.
// The tree is read once; a tick recomputes the marks of one logical node and
// announces only the rows whose mark changed.
#include <cstdint>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QPixmap>

#include <kvx/scl/dataset_manager.hpp>
#include <kvx/scl/signal_item.hpp>
#include <kvx/scl/signal_item_index.hpp>

namespace kvx::gui {

enum class SelectionState : std::uint8_t { empty, partial, checked };

class SignalSelectionModel : public QAbstractItemModel {
    Q_OBJECT
public:
    /// The row's SelectionState as an int (IED and LD rows have none: -1).
    static constexpr int StateRole = Qt::UserRole + 1;

    explicit SignalSelectionModel(std::vector<kvx::scl::SignalItem> tree, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const kvx::scl::SignalItemIndex& items() const { return index_; }
    const kvx::scl::SignalItem* item(const QModelIndex& index) const;
    QModelIndex index_of(const kvx::scl::SignalItem* item) const;
    SelectionState state(const kvx::scl::SignalItem& item) const { return states_[index_.position(item)]; }

    /// Marks every row against `members` (no dataset: nullptr, all empty).
    void set_members(const std::vector<kvx::scl::FcdaRecord>* members);
    /// Marks the rows of the logical node that holds `item` again (the other
    /// logical nodes keep theirs: a tick changes members of one node only).
    void update_members_of(const kvx::scl::SignalItem& item, const std::vector<kvx::scl::FcdaRecord>& members);
    /// The IED row follows a rename of the local IED.
    void set_ied_name(const std::string& name);

private:
    void mark_range(std::size_t begin, std::size_t end, const std::vector<kvx::scl::FcdaRecord>* members,
                    bool announce);

    std::vector<kvx::scl::SignalItem> tree_;
    kvx::scl::SignalItemIndex index_;
    std::vector<const kvx::scl::SignalItem*> parent_;  // by position
    std::vector<SelectionState> states_;                 // by position
    QPixmap images_[3];
};

/// " {KIND}: {name}" and the rest of a signal tree row's text.
QString signal_row_text(const kvx::scl::SignalItem& item);

}  // namespace kvx::gui
