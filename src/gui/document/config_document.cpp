#include "document/config_document.hpp"

#include <QPointer>

#include <kvx/core/edit_history.hpp>
#include <kvx/core/translate.hpp>

namespace kvx::gui {

namespace {

QString action_text(const char* action, const std::string& step) {
    QString text = QString::fromStdString(kvx::tr(action));
    if (!step.empty()) text += QLatin1Char(' ') + QString::fromStdString(kvx::tr(step));
    return text;
}

}  // namespace

ConfigDocument::ConfigDocument(kvx::EditHistory& history, QObject* parent)
    : QObject(parent), history_(history), history_id_(history.id()), clean_index_(history.index()) {
    history_.listener = [self = QPointer<ConfigDocument>(this)](kvx::HistoryEvent event, const std::string& step) {
        if (self) self->on_history(static_cast<int>(event), step);
    };
}

std::size_t ConfigDocument::index() const { return history_.index(); }

bool ConfigDocument::can_undo() const { return history_.can_undo(); }
bool ConfigDocument::can_redo() const { return history_.can_redo(); }
QString ConfigDocument::undo_text() const { return action_text("Undo", history_.undo_name()); }
QString ConfigDocument::redo_text() const { return action_text("Redo", history_.redo_name()); }
void ConfigDocument::undo() { history_.undo(); }
void ConfigDocument::redo() { history_.redo(); }

void ConfigDocument::set_clean() {
    clean_index_ = index();
    if (!clean_) {
        clean_ = true;
        emit clean_changed(true);
    }
}

void ConfigDocument::on_history(int event, const std::string& step) {
    switch (static_cast<kvx::HistoryEvent>(event)) {
        case kvx::HistoryEvent::committed:
        case kvx::HistoryEvent::amended:
            // The steps above the top one are gone, a saved state among them
            // too; an amended top step differs from what was saved (a save
            // sets the clean point again right after its amendment).
            if (clean_index_ >= index()) clean_index_ = unreachable;
            break;
        case kvx::HistoryEvent::cleared:
            // An edit nobody could replay: the document differs from the file.
            clean_index_ = unreachable;
            break;
        case kvx::HistoryEvent::undone:
        case kvx::HistoryEvent::redone:
            break;
    }
    emit changed(QString::fromStdString(step));
    if (clean_ != (clean_index_ == index())) {
        clean_ = !clean_;
        emit clean_changed(clean_);
    }
}

}  // namespace kvx::gui
