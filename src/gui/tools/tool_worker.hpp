#pragma once
// One background run of a tool window (a folder check, an inspection): the
// engine writes its text on a worker thread, the text reaches the window in
// batches through its event queue, and the window stays responsive. Closing
// the window cancels the run between files and waits for it.
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QThread;

namespace kvx::gui {

class GuiLink;

class ToolWorker : public QObject {
    Q_OBJECT
public:
    /// Hands the text on: `emit_text(piece)` may be called many times.
    using Job = std::function<void(const std::function<void(const std::string&)>& emit_text,
                                   const std::atomic<bool>& cancel)>;

    explicit ToolWorker(QObject* parent);
    ~ToolWorker() override;

    /// Starts `job` unless a run is going on; answers whether it started.
    bool start(Job job);
    bool busy() const { return thread_ != nullptr; }
    /// Asks the run to stop after the current file, waits for it and delivers
    /// the text it had written (call while the window still stands).
    void cancel_and_wait();

signals:
    /// Text of the run, in order; then finished() once.
    void text_ready(const QString& text);
    void finished();

private:
    void on_thread_done();

    QThread* thread_ = nullptr;
    std::shared_ptr<GuiLink> link_;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace kvx::gui
