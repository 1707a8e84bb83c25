#include "widgets/field_reason.hpp"

#include <QApplication>
#include <QStatusTipEvent>
#include <QVariant>
#include <QWidget>

#include "widgets/tool_tip.hpp"

namespace kvx::gui {

namespace {
constexpr const char* kOwnTip = "kvx_own_tooltip";
constexpr const char* kReason = "kvx_reason";
}  // namespace

void show_field_reason(QWidget* field, const QString& reason) {
    if (!field) return;
    const QString shown = field->property(kReason).toString();
    if (shown == reason) return;
    field->setProperty(kReason, reason);
    if (ToolTip* tip = ToolTip::of(field)) {
        if (shown.isEmpty()) field->setProperty(kOwnTip, tip->text());
        tip->set_text(reason.isEmpty() ? field->property(kOwnTip).toString() : reason);
    } else {
        field->setToolTip(reason);
    }
    // The status bar speaks of the field being typed into, not of every field
    // a page checks as it fills or because another field changed.
    if (!field->hasFocus()) return;
    QStatusTipEvent tip(reason);
    QApplication::sendEvent(field, &tip);
}

}  // namespace kvx::gui
