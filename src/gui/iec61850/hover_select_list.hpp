#pragma once
// A single-selection list whose row under a resting pointer is painted in the
// hover colour and, after one second, selected as if clicked (the user reads
// long member lists by moving the pointer over them). Moving to another row or
// leaving the list gives the row its colours back and cancels the pending
// selection.
#include <QListWidget>
#include <QTimer>

namespace kvx::gui {

class HoverSelectList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int HOVER_SELECT_MS = 1000;

    explicit HoverSelectList(QWidget* parent = nullptr);

    /// The row under the pointer (-1 when none).
    int hover_row() const { return hover_row_; }

signals:
    /// A row was selected by the resting pointer.
    void hover_selected(int row);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void set_hover_row(int row);

    int hover_row_ = -1;
    QTimer timer_;
};

}  // namespace kvx::gui
