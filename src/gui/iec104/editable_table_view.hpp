#pragma once
// A signal table the user edits in place: a click on an editable cell opens
// its editor over the cell, a click on a heading sorts the configuration's
// signals by that column (again: the other way round). Headings hold two
// lines where their text has a line break; the first column is wide, the last
// one takes the rest of the width; rows are striped by the signal's place in
// the whole list.
#include <functional>
#include <string>
#include <vector>

#include <QTableView>

namespace kvx::gui {

class SignalCellDelegate;
class SignalTableModel;

class EditableTableView : public QTableView {
    Q_OBJECT
public:
    /// `table_mode` answers "combo" or "entry" when an editor opens.
    EditableTableView(SignalTableModel* model, std::function<QString()> table_mode, QWidget* parent = nullptr);

    SignalTableModel* signal_model() const { return model_; }
    SignalCellDelegate* cell_delegate() const { return delegate_; }
    /// Hides every column whose field is not listed (none when the list is empty).
    void set_visible_columns(const std::vector<std::string>& fields);
    /// What a click on the heading of `section` does.
    void sort_by_heading(int section);
    int sort_column() const { return sort_column_; }
    bool sort_descending() const { return descending_; }

public slots:
    /// After a theme change: stripes and headings in the new colours.
    void refresh_theme();

private:
    void open_editor(const QModelIndex& index);
    void move_editor(int row, int column, int step);
    void set_widths();

    SignalTableModel* model_;
    SignalCellDelegate* delegate_;
    int sort_column_ = -1;
    bool descending_ = false;
};

}  // namespace kvx::gui
