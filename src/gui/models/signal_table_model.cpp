#include "models/signal_table_model.hpp"

#include <kvx/core/translate.hpp>
#include <kvx/iec104/iec104_config.hpp>

#include "document/config_document.hpp"

namespace kvx::gui {

SignalTableModel::SignalTableModel(kvx::Iec104Config& config, ConfigDocument* document, std::vector<Column> columns,
                                   QObject* parent)
    : QAbstractTableModel(parent),
      config_(config),
      columns_(std::move(columns)),
      rows_(static_cast<int>(config.do_elements.size())) {
    if (document) connect(document, &ConfigDocument::changed, this, &SignalTableModel::document_changed);
}

int SignalTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int SignalTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant SignalTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != FieldRole) return {};
    const auto& entry = config_.do_elements[static_cast<std::size_t>(index.row())];
    return QString::fromStdString(entry.get(columns_[static_cast<std::size_t>(index.column())].field));
}

QVariant SignalTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= columnCount()) return {};
    return QString::fromStdString(kvx::tr(columns_[static_cast<std::size_t>(section)].heading_key));
}

Qt::ItemFlags SignalTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool SignalTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    const std::string& field = columns_[static_cast<std::size_t>(index.column())].field;
    const std::string text = value.toString().toStdString();
    const auto row = static_cast<std::size_t>(index.row());
    if (config_.do_elements[row].has(field) && config_.do_elements[row].get(field) == text) return false;
    applying_ = true;
    config_.set_field(row, field, text);
    applying_ = false;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, FieldRole});
    return true;
}

bool SignalTableModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rows_) return false;
    beginRemoveRows(parent, row, row + count - 1);
    applying_ = true;
    for (int i = row + count - 1; i >= row; --i) config_.remove_entry(i);
    applying_ = false;
    rows_ = static_cast<int>(config_.do_elements.size());
    endRemoveRows();
    return true;
}

void SignalTableModel::document_changed() {
    if (applying_) return;
    const int now = static_cast<int>(config_.do_elements.size());
    if (now != rows_) {
        // Signals came or went (undo of a delete, an import): lay the rows out again.
        beginResetModel();
        rows_ = now;
        endResetModel();
        return;
    }
    if (rows_ > 0 && !columns_.empty())
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole, FieldRole});
}

}  // namespace kvx::gui
