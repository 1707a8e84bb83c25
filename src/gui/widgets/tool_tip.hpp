#pragma once
// A hover hint that follows the pointer, shown after a short delay in the tooltip
// style. The tooltip is a child object of its widget (ToolTip::of finds it), so
// callers, such as the language switch, can change its text later.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

namespace kvx::gui {

class ToolTip : public QObject {
    Q_OBJECT
public:
    ToolTip(QWidget* widget, const QString& text, int delay_ms = 50);
    ~ToolTip() override;

    /// The tooltip attached to `widget`, or nullptr.
    static ToolTip* of(const QWidget* widget);

    QString text() const { return text_; }
    /// Replaces the text; an empty text shows nothing.
    void set_text(const QString& text);

    /// The tip window while it is shown, else nullptr.
    QWidget* tip_window() const;
    /// Screen position the tip is shown at: pointer + (14, 18).
    QPoint tip_position() const { return position_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule(const QPoint& global_pointer);
    void show_tip();
    void hide_tip();

    QWidget* widget_;
    QString text_;
    QTimer timer_;
    QPoint position_;
    QPointer<QLabel> tip_;
};

}  // namespace kvx::gui
