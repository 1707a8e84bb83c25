/*
 * Creates a tree view for reading rows, one selected at a time; its hidden header still matters,
 * since the header's resize mode fits the column to its content.
 */
#include "iec61850/page_tree.hpp"

#include <QHeaderView>
#include <QTreeView>

namespace kvx::gui {

QTreeView* make_page_tree(QWidget* parent) {
    auto* tree = new QTreeView(parent);
    tree->ensurePolished();
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setUniformRowHeights(true);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return tree;
}

}  // namespace kvx::gui
