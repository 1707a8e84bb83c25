/*
 * Turns help text with bracket tags into a formatted QTextDocument. A first cut splits the text at
 * the tag pairs; plain and list-item text is then cut again for inline tags, and the pieces are
 * written in order through one cursor. Character looks and paragraph looks come from separate
 * functions, since one paragraph can hold several inline looks. Each block piece leaves the cursor
 * in a fresh plain paragraph, which the next piece relies on.
 */
#include "help/help_markup.hpp"

#include <QRegularExpression>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "widgets/fonts.hpp"

namespace kvx::gui {
namespace {

// A name without a row here falls back to Text, so a tag added to the patterns below needs a row
// too, or its text shows without a look of its own.
HelpPieceKind kind_of(const QString& tag) {
    static const std::pair<const char*, HelpPieceKind> kinds[] = {
        {"h1", HelpPieceKind::Heading1}, {"h2", HelpPieceKind::Heading2}, {"note", HelpPieceKind::Note},
        {"li", HelpPieceKind::ListItem}, {"b", HelpPieceKind::Bold},      {"i", HelpPieceKind::Italic},
        {"red", HelpPieceKind::Red},     {"code", HelpPieceKind::Code}};
    for (const auto& [name, kind] : kinds)
        if (tag == QLatin1String(name)) return kind;
    return HelpPieceKind::Text;
}

// `at` holds the end of the last match, so the text between pairs is kept as Text pieces. In
// "a[b]x[/b]c" the match runs from 1 to 9, which gives Text "a", Bold "x" and Text "c". A tag that
// is never closed matches nothing and stays in the text; empty input gives no pieces.
std::vector<HelpPiece> cut(const QString& text, const QRegularExpression& pairs) {
    std::vector<HelpPiece> pieces;
    qsizetype at = 0;
    for (auto it = pairs.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.capturedStart() > at) pieces.push_back({HelpPieceKind::Text, text.mid(at, m.capturedStart() - at)});
        pieces.push_back({kind_of(m.captured(1)), m.captured(2)});
        at = m.capturedEnd();
    }
    if (at < text.size()) pieces.push_back({HelpPieceKind::Text, text.mid(at)});
    return pieces;
}

// Notes and list items get the default look here, as only their paragraph format sets them apart.
QTextCharFormat char_format(HelpPieceKind kind) {
    QTextCharFormat f;
    switch (kind) {
        case HelpPieceKind::Heading1: f.setFont(ui_font(14, true)); break;
        case HelpPieceKind::Heading2: f.setFont(ui_font(12, true)); break;
        case HelpPieceKind::Bold: f.setFont(ui_font(10, true)); break;
        case HelpPieceKind::Italic: {
            QFont font = ui_font(10);
            font.setItalic(true);
            f.setFont(font);
            break;
        }
        case HelpPieceKind::Red:
            f.setFont(ui_font(10));
            f.setForeground(QColor(Qt::red));
            break;
        case HelpPieceKind::Code: f.setFont(mono_font(10)); break;
        default: f.setFont(ui_font(10)); break;
    }
    return f;
}

/// The paragraph look of a block piece (margins in pixels).
QTextBlockFormat block_format(HelpPieceKind kind) {
    QTextBlockFormat f;
    switch (kind) {
        case HelpPieceKind::Heading1: f.setTopMargin(8); f.setBottomMargin(8); break;
        case HelpPieceKind::Heading2: f.setTopMargin(6); f.setBottomMargin(6); break;
        case HelpPieceKind::Note: f.setTopMargin(6); f.setBottomMargin(6); f.setLeftMargin(20); break;
        case HelpPieceKind::ListItem:
            // First line at 25 pixels, the lines it wraps onto at 45.
            f.setTopMargin(2); f.setBottomMargin(2); f.setLeftMargin(45); f.setTextIndent(-20);
            break;
        default: break;
    }
    return f;
}

/// Inserts `text` with `chars`; every line break starts a new paragraph in `paragraph`.
void insert(QTextCursor& cursor, const QString& text, const QTextCharFormat& chars, const QTextBlockFormat& paragraph) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The first line continues the current paragraph, which keeps inline pieces of one
        // sentence together; text of two lines adds one paragraph, not two.
        if (i > 0) cursor.insertBlock(paragraph, chars);
        cursor.insertText(lines[i], chars);
    }
}

/// Inserts inline pieces in their looks. Code is set apart by 20 pixels where
/// it starts a line: the line's margin follows its first character, so code in
/// the middle of a sentence or a list item leaves the paragraph where it is.
void insert_pieces(QTextCursor& cursor, const std::vector<HelpPiece>& pieces, const QTextBlockFormat& paragraph) {
    for (const HelpPiece& chunk : pieces) {
        QTextBlockFormat block = paragraph;
        // The left margin grows from 0 to 20 in plain text, and from 45 to 65 on a later line of a
        // list item.
        if (chunk.kind == HelpPieceKind::Code && cursor.atBlockStart()) {
            block.setLeftMargin(block.leftMargin() + 20);
            cursor.mergeBlockFormat(block);
        }
        insert(cursor, chunk.text, char_format(chunk.kind), paragraph);
    }
}

void insert_inline(QTextCursor& cursor, const QString& text, const QTextBlockFormat& paragraph) {
    insert_pieces(cursor, cut_inline_markup(text), paragraph);
}

}  // namespace

std::vector<HelpPiece> cut_help_markup(const QString& content) {
    // The \1 ties the closing tag to the opening one, and the lazy .*? stops at the first such
    // close: "[b]x[i]y[/b]" is one Bold piece with the text "x[i]y".
    static const QRegularExpression pairs(QStringLiteral(R"(\[(h1|h2|note|li|b|i|red|code)\](.*?)\[/\1\])"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return cut(content, pairs);
}

std::vector<HelpPiece> cut_inline_markup(const QString& text) {
    static const QRegularExpression pairs(QStringLiteral(R"(\[(b|i|red|code)\](.*?)\[/\1\])"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return cut(text, pairs);
}

void render_help_markup(QTextDocument& document, const QString& content) {
    document.clear();
    QTextCursor cursor(&document);
    const QTextBlockFormat plain;
    for (const HelpPiece& piece : cut_help_markup(content)) {
        switch (piece.kind) {
            case HelpPieceKind::Heading1:
            case HelpPieceKind::Heading2:
                // Styles the paragraph the cursor already stands in instead of opening one. The
                // insertBlock below then resets both paragraph and character looks, so the
                // heading's margins and font do not run on into the next piece.
                cursor.setBlockFormat(block_format(piece.kind));
                insert(cursor, piece.text.trimmed(), char_format(piece.kind), block_format(piece.kind));
                cursor.insertBlock(plain, char_format(HelpPieceKind::Text));
                break;
            case HelpPieceKind::Note:
                cursor.setBlockFormat(block_format(piece.kind));
                insert(cursor, QStringLiteral("Примітка: ") + piece.text.trimmed(), char_format(HelpPieceKind::Text),
                       block_format(piece.kind));
                cursor.insertBlock(plain, char_format(HelpPieceKind::Text));
                break;
            case HelpPieceKind::ListItem:
                cursor.setBlockFormat(block_format(piece.kind));
                // The bullet is added before the inline cut, so it always comes first in the line;
                // code right after it is then not at the block start and gets no extra margin.
                insert_inline(cursor, QStringLiteral("• ") + piece.text.trimmed(), block_format(piece.kind));
                cursor.insertBlock(plain, char_format(HelpPieceKind::Text));
                break;
            case HelpPieceKind::Text: insert_inline(cursor, piece.text, plain); break;
            // The first cut has already taken off these tags, so no second cut is made, and no
            // paragraph is opened: the text before and after stays on the same line.
            default: insert_pieces(cursor, {piece}, plain); break;  // bold, italic, red, code
        }
    }
}

}  // namespace kvx::gui
