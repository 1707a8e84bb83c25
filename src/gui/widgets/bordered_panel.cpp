/*
 * Draws the frame by nesting: the window is filled with the border colour, and the panel covers
 * all but its outermost pixel.
 */
#include "widgets/bordered_panel.hpp"

#include "theme/theme.hpp"

#include <QFrame>
#include <QVBoxLayout>

namespace kvx::gui {

BorderedPanel add_bordered_panel(QWidget* window) {
    // A plain QWidget subclass does not paint a style sheet background without this. The name
    // selector below keeps the colour off child widgets.
    window->setAttribute(Qt::WA_StyledBackground);
    // The window's own background shows as the frame around the panel.
    window->setStyleSheet(
        QStringLiteral("#%1 { background: %2; }").arg(window->objectName(), get_colors().at("border")));
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(1, 1, 1, 1);
    auto* content = new QFrame(window);
    set_style_name(content, "Panel.TFrame");
    content->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    return {content, column};
}

}  // namespace kvx::gui
