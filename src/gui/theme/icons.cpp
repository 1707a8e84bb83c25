/*
 * Turns picture files into pixmaps. Icons pass through silhouette, which keeps only the alpha of
 * the source and takes the colour from the current theme, so icons made before a theme switch keep
 * their old colour until they are loaded again. load_picture_fitting leaves a picture's own
 * colours alone.
 */
#include "theme/icons.hpp"

#include "theme/theme.hpp"

#include <kvx/core/constants.hpp>
#include <kvx/core/paths.hpp>

#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace kvx::gui {

QString resource_file(std::string_view relative) {
    return QString::fromStdString(kvx::resource_path(relative).string());
}

QPixmap silhouette(const QImage& source, QSize size, const QColor& color) {
    // The 32-bit format lets scanlines be read as QRgb, and ignoring the aspect ratio yields
    // exactly the size the loops below index.
    const QImage scaled = source.convertToFormat(QImage::Format_ARGB32)
                              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < size.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            dst[x] = qRgba(color.red(), color.green(), color.blue(), qAlpha(src[x]));
    }
    return QPixmap::fromImage(out);
}

QColor icon_color() {
    QColor c = theme_color("icon");
    return c.isValid() ? c : theme_color("text");
}

QIcon button_icon(const QPixmap& picture) {
    QIcon icon(picture);
    icon.addPixmap(silhouette(picture.toImage(), picture.size(), theme_color("disabled_fg")), QIcon::Disabled);
    return icon;
}

std::map<std::string, QPixmap> load_icons(const std::vector<std::string>& names, int width, int height) {
    std::map<std::string, QPixmap> icons;
    const QColor color = icon_color();
    for (const auto& name : names) {
        const QString path = resource_file("png/" + name + ".png");
        if (!QFileInfo(path).isFile()) continue;
        QImage image(path);
        // A file that exists but cannot be decoded is skipped too, so callers must expect names
        // without an entry in the map.
        if (image.isNull()) continue;
        icons[name] = silhouette(image, QSize(width, height), color);
    }
    return icons;
}

std::map<std::string, QPixmap> load_icons() {
    return load_icons(std::vector<std::string>(NAME_PNG_FOR_ICON.begin(), NAME_PNG_FOR_ICON.end()));
}

QPixmap load_picture_fitting(const QString& path, QSize box) {
    QPixmap picture(path);
    if (picture.isNull()) return {};
    // A 400 x 100 picture in a 200 x 200 box becomes 200 x 50.
    if (picture.width() > box.width() || picture.height() > box.height())
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

}  // namespace kvx::gui
