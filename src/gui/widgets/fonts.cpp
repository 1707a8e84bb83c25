/*
 * Builds each font as a new QFont from an ordered list of families, of which Qt takes the first
 * one installed.
 */
#include "widgets/fonts.hpp"

#include <QStringList>

namespace kvx::gui {

QFont ui_font(int point_size, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

QFont mono_font(int point_size) {
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Liberation Mono"), QStringLiteral("Monospace")});
    // Steers Qt to another fixed-width face when none of the listed families is installed.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(point_size);
    return font;
}

}  // namespace kvx::gui
