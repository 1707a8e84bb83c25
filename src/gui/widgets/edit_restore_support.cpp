/*
 * Filters the entry's events: gaining focus stores the getter's value, and Escape hands it back to
 * the setter. The value passes through the caller's functions, not directly through the entry's
 * text.
 */
#include "widgets/edit_restore_support.hpp"

#include <QKeyEvent>
#include <QLineEdit>

namespace kvx::gui {

EditRestoreSupport::EditRestoreSupport(QLineEdit* entry, std::function<QString()> getter,
                                       std::function<void(const QString&)> setter, std::function<void()> after_restore)
    : QObject(entry),
      entry_(entry),
      getter_(std::move(getter)),
      setter_(std::move(setter)),
      after_restore_(std::move(after_restore)) {
    // The entry is also the parent, so the filter is destroyed with it.
    entry->installEventFilter(this);
}

EditRestoreSupport* EditRestoreSupport::attach(QLineEdit* entry, std::function<QString()> getter,
                                               std::function<void(const QString&)> setter,
                                               std::function<void()> after_restore) {
    return new EditRestoreSupport(entry, std::move(getter), std::move(setter), std::move(after_restore));
}

bool EditRestoreSupport::eventFilter(QObject* watched, QEvent* event) {
    if (watched != entry_) return false;
    if (event->type() == QEvent::FocusIn) {
        // Runs on every focus gain, including a return from another window, so Escape goes back to
        // the value at the latest one.
        remembered_ = getter_();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        setter_(remembered_);
        if (after_restore_) after_restore_();
        // Done last, so the cursor ends up behind the restored text with nothing selected.
        entry_->deselect();
        entry_->end(false);
        return true;  // Escape goes no further
    }
    return false;
}

}  // namespace kvx::gui
