#pragma once
// The picture shown while no configuration is open, in the light or dark version
// of the current theme, scaled to fit 300 ms after the last size change.
#include <functional>

#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace kvx::gui {

class StartScreen : public QObject {
    Q_OBJECT
public:
    static constexpr int kResizeDelayMs = 300;

    /// `theme` answers "light" or "dark".
    StartScreen(QWidget* parent, std::function<QString()> theme);

    void show();
    void clear();
    /// Shows the picture of the current theme again when the screen is showing.
    void refresh();

    /// The picture's frame is in the shared frame (the workspace empties that
    /// frame without telling the start screen).
    bool is_shown() const { return frame_ && frame_->parentWidget() == parent_; }
    QLabel* label() const { return label_; }
    /// Resource path of the picture loaded for the current theme.
    QString picture_path() const { return picture_path_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit_picture();

    QWidget* parent_;
    std::function<QString()> theme_;
    QPointer<QWidget> frame_;
    QPointer<QLabel> label_;
    QPixmap picture_;
    QString picture_path_;
    QTimer resize_timer_;
};

}  // namespace kvx::gui
