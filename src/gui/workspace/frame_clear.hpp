#pragma once
// Emptying the frame the workspace and the start screen share.
class QWidget;

namespace kvx::gui {

/// Destroys every child widget of `frame` (deferred, so a widget whose own event
/// led here is not destroyed under its feet) and gives the frame a vertical
/// layout without margins for what is built next.
void clear_frame(QWidget* frame);

}  // namespace kvx::gui
