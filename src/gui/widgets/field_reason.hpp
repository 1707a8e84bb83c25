#pragma once
// Why a field refuses what was typed, where the user looks: as the field's
// tooltip while it holds the refused text, and in the window's status bar
// (sent as a status tip, which the status bar of the field's window shows).
// An empty reason gives the field its own tooltip back and takes the reason
// off the status bar.
#include <QString>

class QWidget;

namespace kvx::gui {

void show_field_reason(QWidget* field, const QString& reason);

}  // namespace kvx::gui
