#pragma once
// The program's fonts with fall-backs for machines that lack the Windows families.
#include <QFont>

namespace kvx::gui {

/// The interface font (Segoe UI) at `point_size`, bold when asked.
QFont ui_font(int point_size, bool bold = false);

/// The fixed-width font (Consolas) at `point_size`.
QFont mono_font(int point_size);

}  // namespace kvx::gui
