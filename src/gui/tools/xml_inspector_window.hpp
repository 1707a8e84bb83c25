#pragma once
// The XML Inspector: every file with the chosen extensions below a folder is
// checked for well-formed XML; for a broken one the report shows the parser's
// message, the lines around the error with a caret and the bytes around it.
// The window is modal (through the modal window stack); the check runs on a
// worker so that the window answers while a large folder is read.
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kvx::gui {

class ToolWorker;

class XmlInspectorWindow : public QWidget {
    Q_OBJECT
public:
    /// Opens the window on the modal stack, or brings the open one to the front.
    static XmlInspectorWindow* open(QWidget* parent);
    /// The open window, or null.
    static XmlInspectorWindow* instance();
    ~XmlInspectorWindow() override;

    // The button actions.
    void browse();
    void check();
    void clear();
    void save_result();
    /// Asks and, on OK, closes the window (also its close button).
    void close_app();

    bool busy() const;
    QString result_text() const;
    QLineEdit* extension_entry() const { return extensions_; }
    QLineEdit* directory_entry() const { return directory_; }
    QPushButton* browse_button() const { return browse_button_; }
    QPushButton* check_button() const { return check_button_; }
    QPushButton* clear_button() const { return clear_button_; }
    QPushButton* save_button() const { return save_button_; }
    QPlainTextEdit* result_view() const { return result_; }

signals:
    /// A check has written its last line.
    void check_finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit XmlInspectorWindow(QWidget* parent);
    void append(const QString& text);

    ToolWorker* worker_ = nullptr;
    QLineEdit* extensions_ = nullptr;
    QLineEdit* directory_ = nullptr;
    QPushButton* browse_button_ = nullptr;
    QPushButton* check_button_ = nullptr;
    QPushButton* clear_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPlainTextEdit* result_ = nullptr;
};

}  // namespace kvx::gui
