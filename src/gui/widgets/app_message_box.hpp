#pragma once
// The program's own themed message box: borderless, with an icon, a title line, the
// message and a row of buttons. It opens through the modal window manager and
// blocks (in a nested event loop) until it is closed.
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;
class QTextEdit;

namespace kvx::gui {

struct MessageButton {
    QString label;
    QVariant value;      ///< a null QVariant stands for "no answer"
    QString kind;        ///< "primary", "danger" or "secondary"
};

class AppMessageBox : public QWidget {
    Q_OBJECT
public:
    /// The parent used when a call gives none (the main frame).
    static void set_default_parent(QWidget* parent);
    static QWidget* default_parent();

    /// Builds, shows and registers a box and returns the value of the pressed button,
    /// or `default_result` when it was closed otherwise. An empty `size` is computed.
    static QVariant run(QWidget* parent, const QString& title, const QString& message,
                        const std::vector<MessageButton>& buttons, const QVariant& default_result = {},
                        QSize size = {}, bool close_on_outside_click = true, const QString& icon = {});

    static std::optional<QString> showinfo(const QString& title, const QString& message, QWidget* parent = nullptr);
    static std::optional<QString> showwarning(const QString& title, const QString& message, QWidget* parent = nullptr);
    static std::optional<QString> showerror(const QString& title, const QString& message, QWidget* parent = nullptr);
    static bool askyesno(const QString& title, const QString& message, QWidget* parent = nullptr);
    static bool askokcancel(const QString& title, const QString& message, QWidget* parent = nullptr);
    static std::optional<bool> askyesnocancel(const QString& title, const QString& message, QWidget* parent = nullptr);

    /// The size a box takes for its text when no size is given.
    static QSize compute_size(const QString& title, const QString& message, bool has_icon, bool has_buttons);

    // The shown box, for tests and callers that need its parts.
    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    QTextEdit* message_view() const { return message_view_; }
    QWidget* icon_label() const { return icon_label_; }
    QVariant result() const { return result_; }

    /// Stores `value` as the result and closes the box.
    void finish_with(const QVariant& value);
    void close_box();

signals:
    /// The box closes with this answer.
    void finished(const QVariant& result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppMessageBox(QWidget* owner, const QString& title, const QString& message,
                  const std::vector<MessageButton>& buttons, const QVariant& default_result, QSize size,
                  bool close_on_outside_click, const QString& icon);

    QVariant result_;
    bool has_buttons_;
    bool outside_click_;
    bool closed_ = false;
    std::vector<QPushButton*> buttons_;
    QTextEdit* message_view_ = nullptr;
    QWidget* icon_label_ = nullptr;
};

}  // namespace kvx::gui
