#pragma once
// The undo history of one open document. Every change a user command makes is
// recorded as a reversible operation while the command's step is open; the
// step, named after the command, is what one undo or redo replays (backwards or
// forwards). A command that fails half-way rolls its operations back, so the
// document is left as it was before the command.
//
// Operations are recorded after they were applied. Undo and redo run strictly
// in reverse and in recorded order, so each operation finds the document in
// the very state it left it in.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvx {

/// One applied change that knows how to take itself back and apply itself again.
class EditOp {
public:
    virtual ~EditOp() = default;
    virtual void undo() = 0;
    virtual void redo() = 0;
};

/// What the history tells its listener (the GUI's document object).
enum class HistoryEvent {
    committed,  ///< a new step became the top one (redo steps were dropped)
    amended,    ///< operations were added to the top step (redo steps were dropped)
    undone,
    redone,
    cleared,    ///< the history was emptied; the document stays as it is
};

class EditHistory {
public:
    EditHistory();
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    /// Open while a command runs. The outermost scope names the step; scopes
    /// opened inside it join that step. A scope left without `commit` (an
    /// exception) takes back what was recorded since it opened.
    class Scope {
    public:
        Scope(Scope&& other) noexcept;
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;
        ~Scope();
        void commit();

    private:
        friend class EditHistory;
        Scope(EditHistory* history, std::size_t start) : history_(history), start_(start) {}
        EditHistory* history_;
        std::size_t start_;
    };

    /// Opens the step of a user command named `name` ("rename dataset").
    [[nodiscard]] Scope step(std::string name);
    /// Opens a scope whose operations join the top applied step instead of
    /// making a new one: a save's normalisation of the live document, which
    /// the user never undoes on its own. Steps that could be redone are
    /// dropped (they were recorded against the document before it). With no
    /// step to join, the operations are kept nowhere.
    [[nodiscard]] Scope amend();

    bool recording() const { return depth_ > 0; }
    /// Takes an operation that was just applied. Outside a step the change
    /// cannot be replayed in the history's order, so the history is cleared.
    void record(std::unique_ptr<EditOp> op);

    bool can_undo() const { return index_ > 0; }
    bool can_redo() const { return index_ < steps_.size(); }
    /// Name of the step undo (redo) would replay; empty when there is none.
    const std::string& undo_name() const;
    const std::string& redo_name() const;
    void undo();
    void redo();
    /// Number of steps that are applied; 0 is the document as loaded.
    std::size_t index() const { return index_; }
    std::size_t size() const { return steps_.size(); }
    void clear();
    /// Tells histories apart over the program's run (never reused, unlike an
    /// address): the window follows a plug-in to its newest document by it.
    std::uint64_t id() const { return id_; }

    /// Called after recorded operations were played back (undo, redo, a failed
    /// command taken back), before `listener`: the document's owner refreshes
    /// what it derived from the tree (indexes, namespace declarations).
    std::function<void()> on_replay;

    /// Called after every change of the history (never while a step is open).
    std::function<void(HistoryEvent, const std::string& step_name)> listener;

private:
    struct Step {
        std::string name;
        std::vector<std::unique_ptr<EditOp>> ops;
    };
    void close(std::size_t start, bool keep);
    void drop_redo_steps();
    void notify(HistoryEvent event, const std::string& name);

    std::uint64_t id_;
    std::vector<Step> steps_;
    std::size_t index_ = 0;
    int depth_ = 0;
    bool amending_ = false;
    std::string pending_name_;
    std::vector<std::unique_ptr<EditOp>> pending_;
};

}  // namespace kvx
