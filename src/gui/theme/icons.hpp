#pragma once
// Pictures from the resource directory, and toolbar icons drawn as single-colour
// silhouettes: the picture's alpha channel filled with the theme's icon colour.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::gui {

/// Absolute path of a file under the resource directory, e.g. "png/logo.png".
QString resource_file(std::string_view relative);

/// A picture of `size` filled with `color` whose alpha is the alpha of `source`
/// scaled to `size` (smooth scaling).
QPixmap silhouette(const QImage& source, QSize size, const QColor& color);

/// The theme colour icons are drawn in: "icon", or "text" when the theme has none.
QColor icon_color();

/// A button icon from a silhouette: the picture as it is, and for the disabled
/// state the same silhouette in the theme's disabled colour, so an unusable
/// button reads as dimmed in both themes.
QIcon button_icon(const QPixmap& picture);

/// For every name, "png/{name}.png" of the resources as a silhouette of
/// `width` x `height` in the icon colour; names whose file is missing are skipped.
std::map<std::string, QPixmap> load_icons(const std::vector<std::string>& names, int width = 25,
                                          int height = 25);
/// load_icons for the toolbar's icon names.
std::map<std::string, QPixmap> load_icons();

/// A picture scaled down to fit `box` keeping its aspect (never enlarged); a null
/// pixmap when the file is missing.
QPixmap load_picture_fitting(const QString& path, QSize box);

}  // namespace kvx::gui
