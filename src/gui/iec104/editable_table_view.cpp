/*
 * Shows a SignalTableModel as an editable, sortable table, with a SignalCellDelegate supplying the
 * editors. A click on a cell goes through open_editor to edit(), which asks the delegate for an
 * editor. When the delegate reports an arrow key with move_requested, move_editor opens an editor
 * one row up or down. A click on a heading goes to sort_by_heading, which keeps sort_column_ and
 * descending_ and has the model sort; the modelReset handler sets the indicator from the same two
 * members.
 */
#include "iec104/editable_table_view.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QHeaderView>
#include <QTimer>

#include "iec104/signal_cell_delegate.hpp"
#include "models/signal_table_model.hpp"

namespace kvx::gui {

namespace {

constexpr int kFirstColumnWidth = 280;
constexpr int kColumnWidth = 150;
constexpr int kRowHeight = 26;

}  // namespace

EditableTableView::EditableTableView(SignalTableModel* model, std::function<QString()> table_mode, QWidget* parent)
    : QTableView(parent), model_(model), delegate_(new SignalCellDelegate(std::move(table_mode), this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    // The view itself starts editing on the platform's edit key; single clicks come in through the
    // clicked connection below.
    setEditTriggers(EditKeyPressed);
    setWordWrap(false);
    setShowGrid(true);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Fixed row heights: the view never measures twenty thousand rows.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);

    QHeaderView* heading = horizontalHeader();
    heading->setSectionsClickable(true);
    heading->setSortIndicatorShown(false);
    heading->setHighlightSections(false);
    heading->setDefaultAlignment(Qt::AlignCenter);
    heading->setStretchLastSection(true);
    heading->setMinimumSectionSize(80);
    connect(heading, &QHeaderView::sectionClicked, this, &EditableTableView::sort_by_heading);
    set_widths();
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // Sorting lays the rows out again; the indicator stays on its column.
        if (sort_column_ >= 0)
            horizontalHeader()->setSortIndicator(sort_column_, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    });

    connect(this, &QAbstractItemView::clicked, this, &EditableTableView::open_editor);
    connect(delegate_, &SignalCellDelegate::move_requested, this,
            [this](const QModelIndex& index, int step) { move_editor(index.row(), index.column(), step); });
}

// Runs once, from the constructor after setModel(), so it measures the headings the model has at
// that moment.
void EditableTableView::set_widths() {
    // A heading wider than its column (a long line of a two-line heading in
    // the bold heading font) widens the column rather than being cut.
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int c = 0; c < model_->columnCount(); ++c) {
        int widest = 0;
        for (const QString& line : model_->headerData(c, Qt::Horizontal).toString().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line.trimmed()));
        // A widest line of 200 pixels asks for 224, so column 1 gets 224 rather than 150, while
        // column 0 stays at 280.
        setColumnWidth(c, std::max(c == 0 ? kFirstColumnWidth : kColumnWidth, widest + 24));
    }
}

void EditableTableView::set_visible_columns(const std::vector<std::string>& fields) {
    for (int c = 0; c < model_->columnCount(); ++c) {
        // Each column is set to hidden or shown, so a later call with other fields brings earlier
        // hidden ones back.
        const bool shown =
            fields.empty() || std::find(fields.begin(), fields.end(), model_->column(c).field) != fields.end();
        setColumnHidden(c, !shown);
    }
}

void EditableTableView::sort_by_heading(int section) {
    if (section < 0 || section >= model_->columnCount()) return;
    // Compared before sort_column_ changes: a first click on column 2 sorts ascending, a second
    // descending, and a click on column 3 then starts ascending again.
    descending_ = section == sort_column_ ? !descending_ : false;
    sort_column_ = section;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(section, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Sorted last, because a reset during the sort runs the modelReset handler, which reads the
    // column and direction set above.
    model_->sort(section, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void EditableTableView::open_editor(const QModelIndex& index) {
    if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEditable)) return;
    edit(index);
}

void EditableTableView::move_editor(int row, int column, int step) {
    // Once the written entry has gone; at the first and last row the entry
    // opens again on the same row.
    QTimer::singleShot(0, this, [this, row, column, step] {
        // Without rows the upper bound below would be -1, under the lower bound 0, which
        // std::clamp does not allow.
        if (model_->rowCount() == 0) return;
        // With 10 rows, a step of 1 from row 9 gives 10, clamped back to 9.
        const int next = std::clamp(row + step, 0, model_->rowCount() - 1);
        const QModelIndex target = model_->index(next, column);
        setCurrentIndex(target);
        scrollTo(target);
        edit(target);
    });
}

void EditableTableView::refresh_theme() {
    horizontalHeader()->viewport()->update();
    viewport()->update();
}

}  // namespace kvx::gui
