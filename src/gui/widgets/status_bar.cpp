#include "widgets/status_bar.hpp"

#include "theme/theme.hpp"
#include "widgets/fonts.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace kvx::gui {

StatusBar::StatusBar(QWidget* parent) : QFrame(parent), label_(new QLabel(this)) {
    set_style_name(this, "Panel.TFrame");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_->setFont(mono_font(12));
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_style_name(label_, "StatusBar.TLabel");
    layout->addWidget(label_, 1);
}

const char* StatusBar::style_for_color(const QString& color) {
    if (color == QLatin1String("red")) return "StatusBar.Error.TLabel";
    if (color == QLatin1String("orange")) return "StatusBar.Warning.TLabel";
    if (color == QLatin1String("green")) return "StatusBar.Success.TLabel";
    return "StatusBar.TLabel";
}

void StatusBar::set(const QString& text, const QString& color) {
    label_->setText(text);
    set_style_name(label_, style_for_color(color));
}

void StatusBar::clear() { label_->clear(); }

QString StatusBar::get() const { return label_->text(); }

}  // namespace kvx::gui
