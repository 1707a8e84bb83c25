#pragma once
// One open configuration as the window sees it: the GUI side of the engine's
// undo history. It announces every change of the document (a command, undo,
// redo, a save's normalisation) with `changed`, so views refresh instead of
// being rebuilt, and derives the unsaved mark from the history: the document
// is clean while the history stands where the last save or load left it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <limits>

#include <QObject>
#include <QString>

namespace kvx {
class EditHistory;
}

namespace kvx::gui {

class ConfigDocument : public QObject {
    Q_OBJECT
public:
    /// Listens to `history`. The history belongs to the plug-in's configuration
    /// and may go first (a new document replaces it): the window then drops
    /// this object before using it again (see MainFrame::document).
    explicit ConfigDocument(kvx::EditHistory& history, QObject* parent = nullptr);

    /// The id of the history this object follows.
    std::uint64_t history_id() const { return history_id_; }

    bool can_undo() const;
    bool can_redo() const;
    /// "Undo rename dataset" in the current language; "Undo" with nothing to undo.
    QString undo_text() const;
    QString redo_text() const;
    void undo();
    void redo();

    bool is_clean() const { return clean_; }
    /// The document as it is now is what the file (or device) holds.
    void set_clean();

signals:
    /// After every change of the document; `step` is the engine's step name.
    void changed(const QString& step);
    void clean_changed(bool clean);

private:
    static constexpr std::size_t unreachable = std::numeric_limits<std::size_t>::max();
    std::size_t index() const;
    void on_history(int event, const std::string& step);

    kvx::EditHistory& history_;
    std::uint64_t history_id_;
    std::size_t clean_index_ = 0;
    bool clean_ = true;  // as last announced
};

}  // namespace kvx::gui
