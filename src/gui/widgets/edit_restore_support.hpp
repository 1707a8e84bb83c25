#pragma once
// Escape in an entry restores the value it had when it got the focus.
#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

namespace kvx::gui {

class EditRestoreSupport : public QObject {
    Q_OBJECT
public:
    /// Adds the behaviour to `entry` (its other handlers stay); the helper lives as
    /// long as the entry.
    static EditRestoreSupport* attach(QLineEdit* entry, std::function<QString()> getter,
                                      std::function<void(const QString&)> setter,
                                      std::function<void()> after_restore = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditRestoreSupport(QLineEdit* entry, std::function<QString()> getter, std::function<void(const QString&)> setter,
                       std::function<void()> after_restore);

    QLineEdit* entry_;
    std::function<QString()> getter_;
    std::function<void(const QString&)> setter_;
    std::function<void()> after_restore_;
    QString remembered_;
};

}  // namespace kvx::gui
