#pragma once
// The signals of a ".104" configuration as a table: one row per signal entry,
// one column per signal field. Edits go to the configuration as steps of its
// undo history; changes made elsewhere (undo, redo, another view) reach the
// table through the document's change signal and repaint the cells, with the
// rows laid out again only when signals were added or removed.
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QPointer>

namespace kvx {
class Iec104Config;
}

namespace kvx::gui {

class ConfigDocument;

class SignalTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// A column: the signal field it shows and the key of its heading.
    struct Column {
        std::string field;
        std::string heading_key;
    };
    /// The raw field value, for sorting and delegates (display text may differ).
    static constexpr int FieldRole = Qt::UserRole + 1;

    SignalTableModel(kvx::Iec104Config& config, ConfigDocument* document, std::vector<Column> columns,
                     QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// One "change signal" step; an unchanged value makes none.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    /// Removes the rows as "delete signal" steps.
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

private:
    void document_changed();

    kvx::Iec104Config& config_;
    std::vector<Column> columns_;
    int rows_ = 0;           // the row count the views know
    bool applying_ = false;  // our own edit is being applied
};

}  // namespace kvx::gui
