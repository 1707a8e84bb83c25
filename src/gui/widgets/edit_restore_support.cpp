#include "widgets/edit_restore_support.hpp"

#include <QKeyEvent>
#include <QLineEdit>

#include <kvx/core/edit_history.hpp>

namespace kvx::gui {

EditRestoreSupport::EditRestoreSupport(QLineEdit* entry, std::function<QString()> getter,
                                       std::function<void(const QString&)> setter, std::function<void()> after_restore,
                                       kvx::EditHistory* history)
    : QObject(entry),
      entry_(entry),
      getter_(std::move(getter)),
      setter_(std::move(setter)),
      after_restore_(std::move(after_restore)),
      history_(history) {
    entry->installEventFilter(this);
}

EditRestoreSupport* EditRestoreSupport::attach(QLineEdit* entry, std::function<QString()> getter,
                                               std::function<void(const QString&)> setter,
                                               std::function<void()> after_restore, kvx::EditHistory* history) {
    return new EditRestoreSupport(entry, std::move(getter), std::move(setter), std::move(after_restore), history);
}

EditRestoreSupport* EditRestoreSupport::attach_text(QLineEdit* entry, kvx::EditHistory* history,
                                                    std::function<void()> after_restore) {
    return attach(
        entry, [entry] { return entry->text(); }, [entry](const QString& v) { entry->setText(v); },
        std::move(after_restore), history);
}

bool EditRestoreSupport::take_back_typing(kvx::EditHistory& history, std::size_t since) {
    // Steps above the mark that are all applied are the typing's own; after an
    // undo below the mark (or with steps to redo) the typing is no longer on top.
    if (history.index() <= since || history.size() != history.index()) return false;
    while (history.index() > since) history.undo();
    return true;
}

bool EditRestoreSupport::eventFilter(QObject* watched, QEvent* event) {
    if (watched != entry_) return false;
    if (event->type() == QEvent::FocusIn) {
        remembered_ = getter_();
        if (history_) mark_ = history_->index();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (history_) take_back_typing(*history_, mark_);
        setter_(remembered_);
        if (after_restore_) after_restore_();
        entry_->deselect();
        entry_->end(false);
        return true;  // Escape goes no further
    }
    return false;
}

}  // namespace kvx::gui
