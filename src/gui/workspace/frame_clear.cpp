/*
 * Empties a frame by hiding, detaching and later deleting its direct child widgets; an existing
 * layout is reused with its settings, and only a missing one is created.
 */
#include "workspace/frame_clear.hpp"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace kvx::gui {

void clear_frame(QWidget* frame) {
    if (!frame) return;
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        if (frame->layout()) frame->layout()->removeWidget(child);
        child->setParent(nullptr);
        child->deleteLater();
    }
    if (!frame->layout()) {
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
}

}  // namespace kvx::gui
