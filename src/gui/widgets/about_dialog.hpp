#pragma once
// The borderless About window: logo, program name and version, and the about text.
// Escape, Return and any click outside it close it.
#include <QWidget>

class QTextEdit;

namespace kvx::gui {

class AboutDialog : public QWidget {
    Q_OBJECT
public:
    /// Builds and shows the window; show_modal() waits until it is closed.
    explicit AboutDialog(QWidget* parent);
    void show_modal();
    void close_dialog();

    static QString about_text();
    QTextEdit* text_view() const { return text_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QTextEdit* text_ = nullptr;
    bool closed_ = false;
};

}  // namespace kvx::gui
