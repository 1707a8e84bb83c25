#pragma once
// The trees of the IEC 61850 pages (access points, logical nodes with their
// datasets or control blocks, signals): one column without a header, rows that
// are read, not edited, one selected at a time.
class QTreeView;
class QWidget;

namespace kvx::gui {

/// The view takes the theme's style at once, before the page fills it: rows
/// laid out before that kept the plain style's lower height next to rows of the
/// theme's height. Every row is one line of text, so all share one height. The
/// column is as wide as its widest shown row, and a pane narrower than that
/// scrolls sideways instead of cutting the names off.
QTreeView* make_page_tree(QWidget* parent);

}  // namespace kvx::gui
