/*
 * Creates, fills and reads the editors of the signal table and handles their keys. createEditor
 * picks a line edit or a combo box and stores the cell on it as a property; setEditorData loads
 * the field's value. Keys pass through eventFilter to entry_key or choice_key, which commit and
 * close; the commit reaches setModelData, which writes to the model. An accepted arrow key also
 * emits move_requested, so that the view can open the next editor.
 */
#include "iec104/signal_cell_delegate.hpp"

#include <algorithm>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <kvx/iec104/iec104_tables.hpp>
#include <kvx/iec104/signal_values.hpp>

#include "menu/hot_key_manager.hpp"
#include "models/signal_table_model.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {

namespace {

constexpr const char* kIndex = "kvx_cell";
// Set on a combo box once the user has picked; setModelData writes nothing before that.
constexpr const char* kChosen = "kvx_chosen";

// The property holds a persistent index, so it follows its cell when rows move and turns invalid
// when the cell is gone.
QModelIndex cell_of(const QWidget* editor) {
    return editor->property(kIndex).value<QPersistentModelIndex>();
}

bool is_choice_column(const std::string& field) {
    const auto& columns = kvx::IEC104TableConfig::combo_columns();
    return std::find(columns.begin(), columns.end(), field) != columns.end();
}

}  // namespace

SignalCellDelegate::SignalCellDelegate(std::function<QString()> table_mode, QObject* parent)
    : QStyledItemDelegate(parent), table_mode_(std::move(table_mode)) {}

// Answers nothing for a refused text and also for an index without a SignalTableModel, such as an
// invalid one. Callers write the returned text, not the typed one.
std::optional<QString> SignalCellDelegate::accepted_text(const QModelIndex& index, const QString& typed) {
    const auto* model = qobject_cast<const SignalTableModel*>(index.model());
    if (!model) return std::nullopt;
    const auto value = kvx::typed_signal_value(model->column(index.column()).field, typed.toStdString());
    if (!value) return std::nullopt;
    return QString::fromStdString(*value);
}

QWidget* SignalCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const SignalTableModel*>(index.model());
    if (!model || !model->column(index.column()).editable) return nullptr;
    const std::string& field = model->column(index.column()).field;
    // The mode is asked for at each opening; without a callback the editor is a line edit.
    const bool choice = table_mode_ && table_mode_() == QLatin1String("combo") && is_choice_column(field);
    if (!choice) {
        auto* entry = new QLineEdit(parent);
        entry->setProperty(kIndex, QVariant::fromValue(QPersistentModelIndex(index)));
        entry->setFrame(false);
        return entry;
    }
    // The choices depend on the field and on the kind of the signal in this row.
    const kvx::LabelValueMap* map =
        kvx::IEC104TableConfig::get_combobox_map(field, model->field_value(index.row(), "vType"));
    if (!map) return nullptr;  // a signal of no known kind has no types to choose from
    auto* box = new QComboBox(parent);
    box->setProperty(kIndex, QVariant::fromValue(QPersistentModelIndex(index)));
    box->setProperty(kChosen, false);
    // The label is what the user sees; the value travels as item data, which setEditorData
    // searches and setModelData writes.
    for (const auto& [label, value] : *map) box->addItem(qtr(label), QString::fromStdString(value));
    connect(box, &QComboBox::activated, this, [this, box] {
        box->setProperty(kChosen, true);
        // Commit comes before close, since the view disposes of the editor on closeEditor. The
        // casts are needed because createEditor is const and the signals are not.
        emit const_cast<SignalCellDelegate*>(this)->commitData(box);
        emit const_cast<SignalCellDelegate*>(this)->closeEditor(box, NoHint);
    });
    // The list drops down by itself once the box stands over the cell.
    QTimer::singleShot(50, box, [box] {
        if (box->isVisible()) box->showPopup();
    });
    return box;
}

void SignalCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString value = index.data(SignalTableModel::FieldRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // A value not in the list gives -1, which leaves the box without a selection; committing
        // it then writes nothing, as its currentData is invalid.
        box->setCurrentIndex(box->findData(value));
    } else if (auto* entry = qobject_cast<QLineEdit*>(editor)) {
        entry->setText(value);
        entry->selectAll();
    }
}

void SignalCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // Only a choice writes: leaving the list open or closing it writes nothing.
        if (!box->property(kChosen).toBool()) return;
        const QVariant value = box->currentData();
        if (value.isValid()) model->setData(index, value.toString());
    } else if (auto* entry = qobject_cast<QLineEdit*>(editor)) {
        // A text the field refuses is not written.
        if (const auto text = accepted_text(index, entry->text())) model->setData(index, *text);
    }
}

void SignalCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

// Answers true when the key was used up; with false, the base class and then the line edit get it.
bool SignalCellDelegate::entry_key(QLineEdit* entry, QKeyEvent* key) {
    const int code = key->key();
    if (key->modifiers() == Qt::ControlModifier) {
        // Copy, paste, cut and select all by the physical key, whatever the layout.
        const HotKeyManager::KeyInfo info = HotKeyManager::key_info(*key);
        if (HotKeyManager::_match(info, 'c')) entry->copy();
        else if (HotKeyManager::_match(info, 'v')) entry->paste();
        else if (HotKeyManager::_match(info, 'x')) entry->cut();
        else if (HotKeyManager::_match(info, 'a')) entry->selectAll();
        else return false;
        return true;
    }
    const bool enter = code == Qt::Key_Return || code == Qt::Key_Enter;
    const int step = code == Qt::Key_Up ? -1 : code == Qt::Key_Down ? 1 : 0;
    if (!enter && step == 0) return false;
    // Read before closeEditor, as move_requested still needs the cell after the editor was given
    // up.
    const QModelIndex cell = cell_of(entry);
    if (!accepted_text(cell, entry->text())) {
        // Refused: the text stays, selected, for the user to mend.
        entry->selectAll();
        entry->setFocus();
        return true;
    }
    // The order matters: write the value, close the editor, then ask for the move. The view delays
    // the new editor to the next event loop pass, when this one has gone.
    emit commitData(entry);
    emit closeEditor(entry, NoHint);
    if (step != 0) emit move_requested(cell, step);
    return true;
}

// Enter counts as picking the entry shown, even if the selection was not changed.
bool SignalCellDelegate::choice_key(QComboBox* box, QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    box->setProperty(kChosen, true);
    emit commitData(box);
    emit closeEditor(box, NoHint);
    return true;
}

// Looks at key presses before QStyledItemDelegate does; the base class still handles the rest,
// such as Escape, Tab and the commit on focus loss.
bool SignalCellDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (auto* entry = qobject_cast<QLineEdit*>(object); entry && entry_key(entry, key)) return true;
        if (auto* box = qobject_cast<QComboBox*>(object); box && choice_key(box, key)) return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace kvx::gui
