#include "tools/tool_worker.hpp"

#include "widgets/gui_thread.hpp"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace kvx::gui {

namespace {

/// Text gathered on the worker and handed to the window at most every 50 ms,
/// so that a folder of many files does not flood the event queue.
class TextBatch {
public:
    explicit TextBatch(std::function<void(std::string)> deliver) : deliver_(std::move(deliver)) {}
    void add(const std::string& text) {
        pending_ += text;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ >= std::chrono::milliseconds(50)) flush(now);
    }
    void flush(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
        last_ = now;
        if (pending_.empty()) return;
        deliver_(std::move(pending_));
        pending_.clear();
    }

private:
    std::function<void(std::string)> deliver_;
    std::string pending_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace

ToolWorker::ToolWorker(QObject* parent) : QObject(parent), link_(std::make_shared<GuiLink>(this)) {}

ToolWorker::~ToolWorker() {
    // The window is going: nothing more is handed to it.
    link_->detach();
    if (!thread_) return;
    cancel_->store(true);
    thread_->wait();
    delete thread_;
}

bool ToolWorker::start(Job job) {
    if (thread_) return false;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto link = link_;
    auto cancel = cancel_;
    thread_ = QThread::create([this, job = std::move(job), link, cancel] {
        TextBatch batch([this, link](std::string text) {
            link->post([this, text = QString::fromStdString(text)] { emit text_ready(text); });
        });
        try {
            job([&batch](const std::string& text) { batch.add(text); }, *cancel);
        } catch (const std::exception& e) {
            batch.add(std::string("\n") + e.what() + "\n");
        }
        batch.flush();
    });
    connect(thread_, &QThread::finished, this, &ToolWorker::on_thread_done, Qt::QueuedConnection);
    thread_->start();
    return true;
}

void ToolWorker::on_thread_done() {
    if (!thread_) return;
    thread_->wait();  // returns at once: the thread has announced its end
    thread_->deleteLater();
    thread_ = nullptr;
    emit finished();
}

void ToolWorker::cancel_and_wait() {
    if (!thread_) return;
    cancel_->store(true);
    thread_->wait();
    // The text still queued arrives before the finished notice.
    QCoreApplication::sendPostedEvents(this);
    on_thread_done();
}

}  // namespace kvx::gui
