/*
 * Undo and redo over a list of steps, each holding its operations. step() or amend() opens a
 * scope, record() collects operations in pending_ while one is open, and when the outermost scope
 * ends close() makes them a new step or adds them to the last applied one. index_ counts the
 * applied steps: those below it can be undone, those from it on redone. A scope that ends without
 * commit() undoes what was recorded since it opened.
 */
#include "kvx/core/edit_history.hpp"

#include <atomic>
#include <utility>

namespace kvx {

namespace {

// Operations go last first, so that each one is released in the state the
// later ones left behind (a removed node is freed only once nothing after it
// refers to it).
void release(std::vector<std::unique_ptr<EditOp>>& ops) {
    while (!ops.empty()) ops.pop_back();
}

const std::string no_name;

}  // namespace

EditHistory::EditHistory() {
    static std::atomic<std::uint64_t> next{1};
    id_ = next++;
}

EditHistory::~EditHistory() {
    pending_.clear();
    while (!steps_.empty()) {
        release(steps_.back().ops);
        steps_.pop_back();
    }
}

// The source gives up its history, so depth_ is lowered once for the pair and not twice.
EditHistory::Scope::Scope(Scope&& other) noexcept : history_(other.history_), start_(other.start_) {
    other.history_ = nullptr;
}

EditHistory::Scope::~Scope() {
    if (history_) history_->close(start_, false);
}

void EditHistory::Scope::commit() {
    if (!history_) return;
    EditHistory* h = history_;
    // Cleared first, so the destructor does not close the scope again as uncommitted.
    history_ = nullptr;
    h->close(start_, true);
}

EditHistory::Scope EditHistory::step(std::string name) {
    // Only the outermost scope sets the name and mode; a step() nested in an amend() joins the
    // amendment and its name is dropped.
    if (depth_++ == 0) {
        pending_name_ = std::move(name);
        amending_ = false;
    }
    return Scope(this, pending_.size());
}

EditHistory::Scope EditHistory::amend() {
    if (depth_++ == 0) {
        pending_name_.clear();
        amending_ = true;
    }
    return Scope(this, pending_.size());
}

void EditHistory::record(std::unique_ptr<EditOp> op) {
    if (depth_ > 0) {
        pending_.push_back(std::move(op));
        return;
    }
    // A change made outside any scope cannot be undone, and older steps no longer fit the state it
    // leaves, so the whole history goes.
    op.reset();
    if (!steps_.empty()) clear();
}

void EditHistory::close(std::size_t start, bool keep) {
    if (!keep && pending_.size() > start) {
        for (std::size_t i = pending_.size(); i > start; --i) pending_[i - 1]->undo();
        while (pending_.size() > start) pending_.pop_back();
        if (on_replay) on_replay();
    }
    // An inner scope leaves its operations in pending_, after the outer start, so an outer
    // rollback undoes them too even if the inner one was committed.
    if (--depth_ > 0) return;
    if (pending_.empty()) return;
    // Reached only with something recorded, so an empty scope keeps the redo steps.
    drop_redo_steps();
    if (amending_) {
        if (index_ == 0) {
            release(pending_);
        } else {
            auto& ops = steps_[index_ - 1].ops;
            for (auto& op : pending_) ops.push_back(std::move(op));
            pending_.clear();
        }
        notify(HistoryEvent::amended, undo_name());
        return;
    }
    steps_.push_back(Step{std::move(pending_name_), std::move(pending_)});
    pending_.clear();
    ++index_;
    notify(HistoryEvent::committed, steps_.back().name);
}

void EditHistory::drop_redo_steps() {
    while (steps_.size() > index_) {
        release(steps_.back().ops);
        steps_.pop_back();
    }
}

const std::string& EditHistory::undo_name() const { return can_undo() ? steps_[index_ - 1].name : no_name; }

const std::string& EditHistory::redo_name() const { return can_redo() ? steps_[index_].name : no_name; }

void EditHistory::undo() {
    if (!can_undo() || depth_ > 0) return;
    // With three applied steps index_ drops to 2 and steps_[2] is undone; it is then the next one
    // to redo.
    auto& ops = steps_[--index_].ops;
    for (auto op = ops.rbegin(); op != ops.rend(); ++op) (*op)->undo();
    if (on_replay) on_replay();
    notify(HistoryEvent::undone, steps_[index_].name);
}

void EditHistory::redo() {
    if (!can_redo() || depth_ > 0) return;
    const Step& step = steps_[index_++];
    for (auto& op : step.ops) op->redo();
    if (on_replay) on_replay();
    notify(HistoryEvent::redone, step.name);
}

void EditHistory::clear() {
    if (depth_ > 0) return;
    // Steps that are undone first (their operations are in the undone state),
    // then the applied ones from the top down.
    while (!steps_.empty()) {
        release(steps_.back().ops);
        steps_.pop_back();
    }
    index_ = 0;
    notify(HistoryEvent::cleared, no_name);
}

void EditHistory::notify(HistoryEvent event, const std::string& name) {
    if (listener) listener(event, name);
}

}  // namespace kvx
