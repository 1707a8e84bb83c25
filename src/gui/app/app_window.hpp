#pragma once
// The program's top-level window. It accepts files dropped from the desktop and
// reports its own close request, minimise, restore and activation; the main frame
// inside it decides what they mean.
#include <QStringList>
#include <QWidget>

#include <functional>

namespace kvx::gui {

class AppWindow : public QWidget {
    Q_OBJECT
public:
    explicit AppWindow(QWidget* parent = nullptr);

    /// Called for the close box instead of closing (the shutdown operation).
    std::function<void()> on_close_request;
    /// Called with the local paths of dropped files.
    std::function<void(const QStringList&)> on_drop;

    /// Closes for good, bypassing on_close_request.
    void destroy_window();

signals:
    void minimized();
    void restored();
    void activated();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool closing_ = false;
    bool was_minimized_ = false;
};

}  // namespace kvx::gui
