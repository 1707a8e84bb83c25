#pragma once
// Escape in an entry restores the value it had when it got the focus. With the
// document's history, what the typing since then wrote is undone first: the
// abandoned entry leaves no step behind.
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>

class QLineEdit;

namespace kvx {
class EditHistory;
}

namespace kvx::gui {

class EditRestoreSupport : public QObject {
    Q_OBJECT
public:
    /// Adds the behaviour to `entry` (its other handlers stay); the helper lives as
    /// long as the entry. `history`, when given, must outlive the entry.
    static EditRestoreSupport* attach(QLineEdit* entry, std::function<QString()> getter,
                                      std::function<void(const QString&)> setter,
                                      std::function<void()> after_restore = {}, kvx::EditHistory* history = nullptr);

    /// The common case: the entry's own text is remembered and put back.
    static EditRestoreSupport* attach_text(QLineEdit* entry, kvx::EditHistory* history,
                                           std::function<void()> after_restore = {});

    /// Undoes the steps made since the entry got the focus, when they are
    /// still the top of the history (nothing was undone in between).
    /// Answers whether there were any.
    static bool take_back_typing(kvx::EditHistory& history, std::size_t since);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditRestoreSupport(QLineEdit* entry, std::function<QString()> getter, std::function<void(const QString&)> setter,
                       std::function<void()> after_restore, kvx::EditHistory* history);

    QLineEdit* entry_;
    std::function<QString()> getter_;
    std::function<void(const QString&)> setter_;
    std::function<void()> after_restore_;
    kvx::EditHistory* history_;
    QString remembered_;
    std::size_t mark_ = 0;  // the history's index when the entry got the focus
};

}  // namespace kvx::gui
