/*
 * Puts a themed picture into a frame shared with other content and fits it to its label. show()
 * empties the parent, builds frame and label and loads the picture, but sets no pixmap yet: the
 * label's resize event starts the timer, and fit_picture() fills the label when it fires.
 */
#include "workspace/start_screen.hpp"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "theme/icons.hpp"
#include "theme/theme.hpp"
#include "workspace/frame_clear.hpp"

namespace kvx::gui {

StartScreen::StartScreen(QWidget* parent, std::function<QString()> theme)
    : QObject(parent), parent_(parent), theme_(std::move(theme)) {
    resize_timer_.setSingleShot(true);
    resize_timer_.setInterval(kResizeDelayMs);
    connect(&resize_timer_, &QTimer::timeout, this, &StartScreen::fit_picture);
}

void StartScreen::show() {
    clear();
    // The pictures are drawn on the theme's background colour: the frame takes
    // that colour so the margins around a fitted picture blend with it.
    auto* frame = new QFrame(parent_);
    set_style_name(frame, "TFrame");
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(frame);
    label->setAlignment(Qt::AlignCenter);
    // Keeps the pixmap's size out of the layout, so the picture follows the label and not the
    // other way round.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(label);
    // The parent has a layout by now, because clear() ran clear_frame() on it.
    parent_->layout()->addWidget(frame);
    frame_ = frame;
    label_ = label;

    // A missing function or any answer other than "dark" takes the light picture.
    const bool dark = theme_ && theme_() == QLatin1String("dark");
    picture_path_ = resource_file(dark ? "png/screen_dark.png" : "png/screen_light.png");
    picture_ = QPixmap(picture_path_);
    label->installEventFilter(this);
}

void StartScreen::clear() {
    resize_timer_.stop();
    clear_frame(parent_);
    frame_ = nullptr;
    label_ = nullptr;
    picture_ = QPixmap();
}

void StartScreen::refresh() {
    if (is_shown()) show();
}

bool StartScreen::eventFilter(QObject* watched, QEvent* event) {
    // Starting a running timer restarts it, so a series of resizes ends in one scaling.
    if (watched == label_ && event->type() == QEvent::Resize) resize_timer_.start();
    return false;
}

void StartScreen::fit_picture() {
    if (!label_ || label_->width() <= 1 || label_->height() <= 1 || picture_.isNull()) return;
    const QSize box = label_->size();
    QPixmap shown = picture_;
    // Only scales down, and from the original: 1600 x 900 in a label of 800 x 600 becomes 800 x
    // 450.
    if (picture_.width() > box.width() || picture_.height() > box.height())
        shown = picture_.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label_->setPixmap(shown);
}

}  // namespace kvx::gui
