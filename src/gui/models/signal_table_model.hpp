#pragma once
// The signals of a ".104" configuration as a table: one row per signal entry
// (or per entry of one kind, with a filter on `vType`), one column per signal
// field. Edits and sorts go to the configuration as steps of its undo history;
// changes made elsewhere (undo, redo, another view) reach the table through
// the document's change signal and repaint the cells, with the rows laid out
// again only when signals were added, removed or put into another order.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>
#include <QPointer>

#include <pugixml.hpp>

namespace kvx {
class Iec104Config;
}

namespace kvx::gui {

class ConfigDocument;

class SignalTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// How a column shows its values.
    enum class CellDisplay {
        plain,
        /// An information object address: the decimal value right-aligned, then
        /// its hexadecimal form ("      100  :  0x0064").
        address,
    };
    /// A column: the signal field it shows and the key of its heading.
    struct Column {
        std::string field;
        std::string heading_key;
        bool editable = true;
        CellDisplay display = CellDisplay::plain;
    };
    /// The raw field value, for sorting and delegates (display text may differ).
    static constexpr int FieldRole = Qt::UserRole + 1;

    SignalTableModel(kvx::Iec104Config& config, ConfigDocument* document, std::vector<Column> columns,
                     QObject* parent = nullptr);

    /// Shows only the signals whose `vType` is `vtype` (all without one).
    void set_filter(std::optional<std::string> vtype);
    /// The position in the configuration's signal list of the signal a row shows.
    std::size_t entry_index(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    const Column& column(int section) const { return columns_[static_cast<std::size_t>(section)]; }
    /// Any field of the signal a row shows (shown as a column or not).
    std::string field_value(int row, std::string_view field) const;
    /// The text an address cell shows for a value; other than an integer as it is.
    static QString address_text(const QString& value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// One "change signal" step; an unchanged value makes none.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    /// Removes the rows as "delete signal" steps.
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    /// Orders the configuration's whole signal list by the column (one "sort
    /// signals" step), so that the next save writes that order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void document_changed();
    /// Takes the rows from the configuration's signal list.
    void collect_rows();
    /// The signal list holds other signals or another order than the rows show.
    bool entries_moved() const;
    void lay_out_again();

    kvx::Iec104Config& config_;
    std::vector<Column> columns_;
    std::optional<std::string> filter_;
    std::vector<std::size_t> rows_;        // entry index per row, as the views know them
    std::vector<pugi::xml_node> entries_;  // the whole signal list as last seen
    bool applying_ = false;                // our own edit is being applied
};

}  // namespace kvx::gui
