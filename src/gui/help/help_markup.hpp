#pragma once
// The help markup: block pairs [h1] [h2] [note] [li] and inline pairs [b] [i]
// [red] [code]. The text is cut at every complete pair of any kind (the shortest
// match, across line breaks); a block pair is shown in its own look, every other
// piece is cut again at the inline pairs. Pairs do not nest, except inline pairs
// inside [li]; a tag inside a heading or note is shown as written.
#include <QString>

#include <vector>

class QTextDocument;

namespace kvx::gui {

enum class HelpPieceKind { Text, Heading1, Heading2, Note, ListItem, Bold, Italic, Red, Code };

struct HelpPiece {
    HelpPieceKind kind;
    QString text;  ///< without its tags
};

/// The pieces of `content` in order (the first cut).
std::vector<HelpPiece> cut_help_markup(const QString& content);
/// The pieces of a plain or list-item text cut at the inline pairs.
std::vector<HelpPiece> cut_inline_markup(const QString& text);

/// Fills `document` (cleared first) with `content` in the help window's looks.
void render_help_markup(QTextDocument& document, const QString& content);

}  // namespace kvx::gui
