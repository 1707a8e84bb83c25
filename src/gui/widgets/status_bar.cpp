/*
 * Shows one line of text in a label whose style follows a colour name. set() and clear() change
 * the full text in text_, and show_text() puts a version elided to the current width into the
 * label. resizeEvent() repeats that step from text_, so cut text comes back when the room grows,
 * and get() returns the full text.
 */
#include "widgets/status_bar.hpp"

#include <algorithm>

#include "theme/theme.hpp"
#include "widgets/fonts.hpp"

#include <QFontMetrics>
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
    // The label may shrink below its text: the text is elided to fit instead.
    label_->setMinimumWidth(1);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label_, 1);
}

const char* StatusBar::style_for_color(const QString& color) {
    if (color == QLatin1String("red")) return "StatusBar.Error.TLabel";
    if (color == QLatin1String("orange")) return "StatusBar.Warning.TLabel";
    if (color == QLatin1String("green")) return "StatusBar.Success.TLabel";
    return "StatusBar.TLabel";
}

void StatusBar::set(const QString& text, const QString& color) {
    text_ = text;
    set_style_name(label_, style_for_color(color));
    show_text();
}

void StatusBar::clear() {
    // Only the text goes; the label keeps the style of the last set().
    text_.clear();
    show_text();
}

QString StatusBar::get() const { return text_; }

void StatusBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    show_text();
}

void StatusBar::show_text() {
    const int room = label_->contentsRect().width() - 2 * label_->margin() - label_->indent();
    // A very narrow label can give a negative room, which counts as zero.
    const QString shown = QFontMetrics(label_->font()).elidedText(text_, Qt::ElideRight, std::max(room, 0));
    label_->setText(shown);
    // Setting an empty tooltip removes the one left from an earlier text that was cut.
    label_->setToolTip(shown == text_ ? QString() : text_);
}

}  // namespace kvx::gui
