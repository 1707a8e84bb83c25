/*
 * Shows the configuration's signal list through two snapshots: entries_ keeps the XML node of
 * every entry in list order, rows_ the list positions that pass the filter. Views speak in rows,
 * and each access to an entry goes through rows_ to its position. The model's own writes raise
 * applying_, which makes document_changed return at once, and then tell the views themselves. For
 * other changes, comparing the list with entries_ decides between a full reset and a repaint.
 */
#include "models/signal_table_model.hpp"

#include <QBrush>

#include <kvx/core/translate.hpp>
#include <kvx/iec104/iec104_config.hpp>
#include <kvx/iec104/iec104_tables.hpp>

#include "document/config_document.hpp"
#include "theme/theme.hpp"

namespace kvx::gui {

SignalTableModel::SignalTableModel(kvx::Iec104Config& config, ConfigDocument* document, std::vector<Column> columns,
                                   QObject* parent)
    : QAbstractTableModel(parent), config_(config), columns_(std::move(columns)) {
    // The configuration is held by reference and must outlive the model. Without a document,
    // changes made elsewhere are not noticed.
    collect_rows();
    if (document) connect(document, &ConfigDocument::changed, this, &SignalTableModel::document_changed);
}

void SignalTableModel::set_filter(std::optional<std::string> vtype) {
    filter_ = std::move(vtype);
    lay_out_again();
}

void SignalTableModel::collect_rows() {
    const auto& list = config_.do_elements;
    entries_.clear();
    entries_.reserve(list.size());
    rows_.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        entries_.push_back(list[i].element());
        // pugixml gives an empty string for a missing attribute, so an entry without vType fails a
        // non-empty filter. Positions are added in ascending order, which removeRows relies on.
        if (!filter_ || *filter_ == list[i].element().attribute("vType").value()) rows_.push_back(i);
    }
}

// Nodes compare by identity, so an edited field in the same node is no move. Hidden entries count
// too, because they shift the positions stored in rows_.
bool SignalTableModel::entries_moved() const {
    const auto& list = config_.do_elements;
    if (list.size() != entries_.size()) return true;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].element() != entries_[i]) return true;
    return false;
}

// A reset makes views drop their selection and persistent indexes, so a plain value change should
// not come through here.
void SignalTableModel::lay_out_again() {
    beginResetModel();
    collect_rows();
    endResetModel();
}

QString SignalTableModel::address_text(const QString& value) {
    bool ok = false;
    const qlonglong number = value.trimmed().toLongLong(&ok);
    if (!ok) return value;
    // For 100 the hex is "64", padded to "0064". For -26 it is "1A", padded to three places, and
    // the text ends in "0x-01A".
    QString hex = QString::number(number < 0 ? -number : number, 16).toUpper();
    // Zero padding to four places counts the sign, as number formats do.
    const int digits = number < 0 ? 3 : 4;
    if (hex.size() < digits) hex = QString(digits - hex.size(), QLatin1Char('0')) + hex;
    return QStringLiteral("  %1  :  0x%2").arg(QString::number(number), 7).arg((number < 0 ? QStringLiteral("-") : QString()) + hex);
}

std::string SignalTableModel::field_value(int row, std::string_view field) const {
    if (row < 0 || row >= rowCount()) return {};
    const std::size_t entry = entry_index(row);
    // The list may have become shorter than rows_ remembers, so the stored position is checked as
    // well.
    return entry < config_.do_elements.size() ? config_.do_elements[entry].get(field) : std::string();
}

int SignalTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SignalTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant SignalTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const std::size_t entry = entry_index(index.row());
    // A configuration replaced under a page that is about to go shows nothing.
    if (entry >= config_.do_elements.size()) return {};
    if (role == Qt::BackgroundRole) {
        // Stripes follow the signal's place in the whole list, not among the rows shown.
        return QBrush(theme_color(entry % 2 ? "tree_odd" : "tree_even"));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != FieldRole) return {};
    const Column& col = column(index.column());
    const QString value = QString::fromStdString(config_.do_elements[entry].get(col.field));
    // EditRole and FieldRole get the raw value, so an editor opens on "100" and not on the padded
    // address text.
    if (role == Qt::DisplayRole && col.display == CellDisplay::address) return address_text(value);
    return value;
}

QVariant SignalTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= columnCount()) return {};
    return QString::fromStdString(kvx::tr(column(section).heading_key));
}

Qt::ItemFlags SignalTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return column(index.column()).editable ? base | Qt::ItemIsEditable : base;
}

bool SignalTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    const std::string& field = column(index.column()).field;
    const std::string text = value.toString().toStdString();
    const std::size_t entry = entry_index(index.row());
    if (entry >= config_.do_elements.size()) return false;
    // Only a field that is present with equal text counts as unchanged; an absent one is written
    // whatever the text.
    if (config_.do_elements[entry].has(field) && config_.do_elements[entry].get(field) == text) return false;
    applying_ = true;
    config_.set_field(entry, field, text);
    applying_ = false;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, FieldRole});
    return true;
}

bool SignalTableModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
    // The rows are adjacent but their entries need not be: with rows_ {1, 4, 6}, removing rows 1
    // and 2 deletes entry 6, then entry 4.
    beginRemoveRows(parent, row, row + count - 1);
    applying_ = true;
    // Last first: the positions of the earlier ones stay as they are.
    for (int i = row + count - 1; i >= row; --i) config_.remove_entry(static_cast<std::ptrdiff_t>(entry_index(i)));
    applying_ = false;
    // Must run before endRemoveRows, when views ask for the new row count. It also renews
    // entries_, so the next change signal sees no move.
    collect_rows();
    endRemoveRows();
    return true;
}

void SignalTableModel::sort(int section, Qt::SortOrder order) {
    if (section < 0 || section >= columnCount()) return;
    applying_ = true;
    config_.sort_entries(column(section).field, order == Qt::DescendingOrder);
    applying_ = false;
    // Called by hand because signals were ignored during the sort; an order that did not change
    // ends in a repaint only.
    document_changed();
}

void SignalTableModel::document_changed() {
    if (applying_) return;
    if (entries_moved()) {
        // Signals came, went or changed places (undo of a delete, a sort): lay the rows out again.
        lay_out_again();
        return;
    }
    if (!rows_.empty() && !columns_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole, FieldRole});
}

}  // namespace kvx::gui
