#pragma once
// The one-line status text of the main window; its colour names map to the
// status-bar label styles of the theme. A text wider than the window ends in
// "…" and shows whole as the label's tooltip.
#include <QFrame>
#include <QString>

class QLabel;

namespace kvx::gui {

class StatusBar : public QFrame {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    /// Shows `text` in the colour "black" (default), "red", "orange" or "green";
    /// any other name shows the default colour.
    void set(const QString& text, const QString& color = QStringLiteral("black"));
    void clear();
    QString get() const;

    /// The style name a colour name maps to.
    static const char* style_for_color(const QString& color);
    QLabel* label() const { return label_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_text();

    QLabel* label_;
    QString text_;
};

}  // namespace kvx::gui
