#pragma once
// The look of the program's own frameless windows (message boxes, About): a
// panel inside a one-pixel frame in the theme's border colour.
class QFrame;
class QVBoxLayout;
class QWidget;

namespace kvx::gui {

struct BorderedPanel {
    QFrame* content;      // parent for the window's widgets
    QVBoxLayout* column;  // 18 px margins, 16 px between rows
};

/// Lays the frame and the panel into `window`, which must have an object name
/// (the frame colour is set through it) and no layout yet.
BorderedPanel add_bordered_panel(QWidget* window);

}  // namespace kvx::gui
