#pragma once
// A small modal dialog with a column of check boxes (the upload options): OK
// answers the box values in order, Cancel answers nothing.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QCheckBox;

namespace kvx::gui {

class CheckboxDialog : public QDialog {
    Q_OBJECT
public:
    /// `labels` are translation keys; `states` are "normal", "disabled" or "disable"
    /// (a disabled box shows unchecked whatever its value). Empty lists take the
    /// defaults: three boxes "Options 1..3", unchecked, normal.
    CheckboxDialog(QWidget* main_window, const QString& title = {}, QStringList labels = {},
                   std::vector<bool> values = {}, QStringList states = {});

    /// Shows the dialog and waits until it closes; then `result` holds the answer.
    std::optional<std::vector<bool>> ask();

    std::optional<std::vector<bool>> result;
    const std::vector<QCheckBox*>& boxes() const { return boxes_; }

private:
    std::vector<QCheckBox*> boxes_;
};

}  // namespace kvx::gui
