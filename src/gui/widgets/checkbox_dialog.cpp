/*
 * Builds a fixed-size dialog with one check box per label and passes the answer through result. OK
 * copies the box states into it before accepting, and any rejection empties it; ask() runs the
 * dialog and returns what is left there. Labels, values and states are matched by index, and the
 * answer keeps that order.
 */
#include "widgets/checkbox_dialog.hpp"

#include "theme/theme.hpp"
#include "widgets/qtr.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvx::gui {

CheckboxDialog::CheckboxDialog(QWidget* main_window, const QString& title, QStringList labels,
                               std::vector<bool> values, QStringList states)
    : QDialog(main_window ? main_window->window() : nullptr) {
    if (labels.isEmpty()) labels = {QStringLiteral("Options 1"), QStringLiteral("Options 2"), QStringLiteral("Options 3")};
    setWindowTitle(title.isEmpty() ? qtr("Choose options") : title);
    setModal(true);
    setFixedSize(310, 160);
    if (main_window && !main_window->window()->windowIcon().isNull()) setWindowIcon(main_window->window()->windowIcon());
    set_style_name(this, "TFrame");
    setAttribute(Qt::WA_StyledBackground);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(new QLabel(qtr("Choose options") + QLatin1Char(':'), this));
    // Values and states may be shorter than labels: a missing value means unchecked, a missing
    // state normal. Three labels with values {true, true} and states {"normal", "disabled"} give a
    // checked box, a greyed unchecked one and an enabled unchecked one.
    for (int i = 0; i < labels.size(); ++i) {
        auto* box = new QCheckBox(qtr(labels[i]), this);
        const QString state = states.value(i, QStringLiteral("normal"));
        const bool disabled = state == QLatin1String("disabled") || state == QLatin1String("disable");
        box->setChecked(!disabled && i < static_cast<int>(values.size()) && values[i]);
        box->setEnabled(!disabled);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(10, 0, 0, 0);
        row->addWidget(box);
        column->addLayout(row);
        boxes_.push_back(box);
    }
    column->addStretch(1);
    column->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(qtr("Cancel"), this);
    ok->setDefault(true);  // Return is OK
    buttons->addWidget(ok, 1);
    buttons->addWidget(cancel, 1);
    column->addLayout(buttons);
    // Every box has an entry, disabled ones as false, so the indexes match the labels.
    connect(ok, &QPushButton::clicked, this, [this] {
        std::vector<bool> out;
        for (QCheckBox* b : boxes_) out.push_back(b->isChecked());
        result = out;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // Escape and the close box too
    // Clears the answer of an earlier OK when the same dialog is asked again.
    connect(this, &QDialog::rejected, this, [this] { result.reset(); });
    if (QWidget* top = main_window ? main_window->window() : nullptr) {
        const QRect g = top->frameGeometry();
        // 155 and 80 are half of the fixed size and must change with it.
        move(g.x() + g.width() / 2 - 155, g.y() + g.height() / 2 - 80);
    }
    schedule_titlebar_theme(this, {0, 50});
}

std::optional<std::vector<bool>> CheckboxDialog::ask() {
    exec();
    return result;
}

}  // namespace kvx::gui
