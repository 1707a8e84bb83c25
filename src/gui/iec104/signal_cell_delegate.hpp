#pragma once
// The in-place editors of a signal table: a read-only choice list of the
// field's type map for the transmission types and the group (in the "combo"
// table mode), a text entry with the field's value check otherwise. Both sit
// exactly over the cell.
//
// The choice list drops down by itself; choosing a label (or Return) writes
// its value, Escape or leaving it writes nothing. The entry writes on Return
// and when it loses the focus; a text its field refuses stays in the entry,
// selected, and is not written; Up and Down write and move the entry to the
// previous or next row.
#include <functional>
#include <optional>

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QComboBox;
class QKeyEvent;
class QLineEdit;

namespace kvx::gui {

class SignalCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// `table_mode` answers the main window's table mode ("combo" or "entry")
    /// when an editor opens.
    SignalCellDelegate(std::function<QString()> table_mode, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// The text an entry editor writes for `typed` into the field of `index`, or
    /// none when the field refuses it.
    static std::optional<QString> accepted_text(const QModelIndex& index, const QString& typed);

signals:
    /// The entry of `index` was written with Up (-1) or Down (+1): the view
    /// opens it again on the row above or below.
    void move_requested(const QModelIndex& index, int step);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool entry_key(QLineEdit* entry, QKeyEvent* key);
    bool choice_key(QComboBox* choice, QKeyEvent* key);

    std::function<QString()> table_mode_;
};

}  // namespace kvx::gui
