#pragma once
// The colour source of the menu bar: maps a theme colour key ("panel", "muted",
// "protocol_iec104", ...) to the colour of the current theme.
#include <functional>

#include <QColor>
#include <QString>

namespace kvx::gui {

using MenuPalette = std::function<QColor(const QString& color_key)>;

}  // namespace kvx::gui
