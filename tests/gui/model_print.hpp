#pragma once
// A Qt item model printed as text for golden comparisons: one line per row,
// indented by two blanks per level, the columns' display texts joined by " | ".
#include <QAbstractItemModel>
#include <QString>

#include <utility>
#include <vector>

namespace kvx::gui::test {

inline QString print_model(const QAbstractItemModel& model, bool with_headings = false) {
    QString out;
    if (with_headings) {
        QStringList headings;
        for (int c = 0; c < model.columnCount(); ++c) headings << model.headerData(c, Qt::Horizontal).toString();
        out += headings.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    }
    // Depth first without recursion: (index, depth), last child pushed first.
    std::vector<std::pair<QModelIndex, int>> work;
    for (int r = model.rowCount() - 1; r >= 0; --r) work.emplace_back(model.index(r, 0), 0);
    while (!work.empty()) {
        auto [index, depth] = work.back();
        work.pop_back();
        QStringList cells;
        for (int c = 0; c < model.columnCount(index.parent()); ++c)
            cells << model.index(index.row(), c, index.parent()).data().toString();
        out += QString(depth * 2, QLatin1Char(' ')) + cells.join(QStringLiteral(" | ")) + QLatin1Char('\n');
        for (int r = model.rowCount(index) - 1; r >= 0; --r) work.emplace_back(model.index(r, 0, index), depth + 1);
    }
    return out;
}

}  // namespace kvx::gui::test
