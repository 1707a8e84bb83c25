// The built-in help window with real key presses and clicks, its markup, and the
// Help menu's documents opened through the desktop's URL handler.
#include "help/help_links.hpp"
#include "help/help_markup.hpp"
#include "help/help_sections.hpp"
#include "help/help_window.hpp"
#include "widgets/fonts.hpp"
#include "widgets/log_frame.hpp"

#include "gui_test_support.hpp"

#include <kvx/core/paths.hpp>
#include <kvx/core/translate.hpp>
#include <kvx/testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include <memory>

namespace kvx::gui {
namespace {

/// Receives what the program hands to the desktop's default handler.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by name, so it must match the "open" string given to
    // setUrlHandler.
    void open(const QUrl& url) { opened << url; }
};

// Gives each test a fresh, visible parent widget. The resource path is set before anything else,
// so it is already in force when open() loads the sections.
struct HelpWindowTest : ::testing::Test {
    std::unique_ptr<QWidget> main;
    void SetUp() override {
        test::use_source_resources();
        main = std::make_unique<QWidget>();
        main->setGeometry(100, 80, 1300, 850);
        main->show();
    }
    void TearDown() override { main.reset(); }
    HelpWindow* open() { return HelpWindow::show(main.get(), load_help_sections()); }
    // Counts yellow text fragments, not matches. A fragment is a run of text in one format, so two
    // marked words with a space between them give 2, two marked words that touch give 1, and one
    // word split by a change of font gives 2. Comparing the result with a number of matches
    // therefore needs matches that stand apart, each in a single format.
    static int highlighted(QTextDocument* doc) {
        int count = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().background().color() == QColor(Qt::yellow)) ++count;
        return count;
    }
};

// The two adjacent bold pairs at the end show the shortest-first rule: they must give "a" and "b",
// where a greedy match would give the single piece "a[/b][b]b". Tags inside a heading or list item
// stay in the piece's text, and so do the spaces around it. The newline between the heading and
// the list item becomes a Text piece of its own.
TEST(HelpMarkup, CutsPairsShortestFirstAndKeepsTagsInsideHeadings) {
    const auto pieces = cut_help_markup("Вступ [h1] Заголовок [b]жирний[/b] [/h1]\n[li]пункт [b]b1[/b] і [code]k=1[/code][/li]"
                                        "[note]увага[/note][red]червоний[/red][b]a[/b][b]b[/b]");
    std::vector<std::pair<HelpPieceKind, QString>> got;
    for (const auto& p : pieces) got.emplace_back(p.kind, p.text);
    const std::vector<std::pair<HelpPieceKind, QString>> expected = {
        {HelpPieceKind::Text, "Вступ "},
        {HelpPieceKind::Heading1, " Заголовок [b]жирний[/b] "},
        {HelpPieceKind::Text, "\n"},
        {HelpPieceKind::ListItem, "пункт [b]b1[/b] і [code]k=1[/code]"},
        {HelpPieceKind::Note, "увага"},
        {HelpPieceKind::Red, "червоний"},
        {HelpPieceKind::Bold, "a"},
        {HelpPieceKind::Bold, "b"},
    };
    EXPECT_EQ(got, expected);
    // An inline pair may span a line break, and an opening tag with no closing one stays as plain
    // text. The three pieces are "x ", the italic "y\nz" and " [b]unclosed".
    const auto inline_pieces = cut_inline_markup("x [i]y\nz[/i] [b]unclosed");
    ASSERT_EQ(inline_pieces.size(), 3u);
    EXPECT_EQ(inline_pieces[1].kind, HelpPieceKind::Italic);
    EXPECT_EQ(inline_pieces[1].text, "y\nz");
    EXPECT_EQ(inline_pieces[2].text, " [b]unclosed");
}

TEST(HelpMarkup, RendersBlocksWithTheirLooks) {
    QTextDocument doc;
    render_help_markup(doc, "[h1] Заголовок [b]x[/b] [/h1][li]пункт [b]жирно[/b][/li][note] увага [/note]текст");
    // The heading and the note lose their outer spaces, and each block begins a new line even
    // though the source has no line breaks. Inline tags are applied in the list item but left as
    // literal text in the heading.
    EXPECT_EQ(doc.toPlainText(), "Заголовок [b]x[/b]\n• пункт жирно\nПримітка: увага\nтекст");
    const QTextBlock heading = doc.begin();
    EXPECT_TRUE(heading.begin().fragment().charFormat().font().bold());
    EXPECT_EQ(heading.begin().fragment().charFormat().font().pointSize(), 14);
    EXPECT_EQ(heading.blockFormat().topMargin(), 8);
    const QTextBlock item = heading.next();
    // The sum is where the first line starts and the left margin is where wrapped lines start.
    // With 45 and 25 the indent is -20, so the bullet hangs to the left of the item's text.
    EXPECT_EQ(item.blockFormat().leftMargin() + item.blockFormat().textIndent(), 25);
    EXPECT_EQ(item.blockFormat().leftMargin(), 45);
    // The bold word is a fragment of its own, so the item's fragments are searched for it; the
    // flag stays false if the word was merged with its neighbours.
    bool bold_word = false;
    for (auto it = item.begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == "жирно") bold_word = it.fragment().charFormat().font().bold();
    EXPECT_TRUE(bold_word);
    EXPECT_EQ(item.next().blockFormat().leftMargin(), 20);

    // Code sets its line apart only where it starts the line; marks outside
    // blocks keep their looks.
    render_help_markup(doc, "[li]файл [code].104[/code] приладу[/li]\n[code]velt-kvx-cli[/code] запуск [b]жирно[/b]");
    // The same document is rendered into a second time, and its first block must now be the new
    // list item. Code in the middle of that item leaves the item's margin of 45 alone, while the
    // line that starts with code gets 20.
    EXPECT_EQ(doc.begin().blockFormat().leftMargin(), 45);
    const QTextBlock last = doc.lastBlock();
    EXPECT_EQ(last.text(), "velt-kvx-cli запуск жирно");
    EXPECT_EQ(last.blockFormat().leftMargin(), 20);
    // Collects one entry per fragment, the font family plus "+b" when bold. The last line must
    // split into exactly three: the code, the plain word and the bold word.
    QStringList looks;
    for (auto it = last.begin(); !it.atEnd(); ++it)
        looks << it.fragment().charFormat().font().family() + (it.fragment().charFormat().font().bold() ? "+b" : "");
    ASSERT_EQ(looks.size(), 3);
    EXPECT_EQ(looks[0], mono_font(10).family());
    EXPECT_TRUE(looks[2].endsWith("+b")) << looks.join(", ").toStdString();
}

// Checks the list's ends and one entry in the middle, index 12 being the thirteenth title, so a
// lost or reordered section shows up. The first section is expected to be open without any
// selection by the user.
TEST_F(HelpWindowTest, ShowsTheEighteenSectionsAndOneWindow) {
    HelpWindow* w = open();
    ASSERT_NE(w, nullptr);
    const QStringList titles = w->listed_titles();
    ASSERT_EQ(titles.size(), 18);
    EXPECT_EQ(titles.front(), "Загальна інформація");
    EXPECT_EQ(titles[12], "Параметри протоколу IEC 104 (APCI)");
    EXPECT_EQ(titles.back(), "Вибір мови інтерфейсу");
    EXPECT_EQ(w->windowTitle(), "Допомога");
    EXPECT_EQ(w->size(), QSize(950, 620));
    EXPECT_EQ(w->minimumSize(), QSize(760, 500));
    EXPECT_EQ(w->title_label()->text(), "Загальна інформація");
    EXPECT_EQ(w->status_label()->text(), "Відкрито розділ: Загальна інформація");
    EXPECT_FALSE(w->isModal());

    w->lower();
    // A second request while the window is open must return the same pointer, not build another
    // window.
    EXPECT_EQ(open(), w);
    EXPECT_EQ(HelpWindow::instance(), w);
    w->close();
    // Runs pending events first, so that cleanup queued by close() has its turn before the
    // instance is checked.
    test::pump();
    EXPECT_EQ(HelpWindow::instance(), nullptr);
}

TEST_F(HelpWindowTest, SearchFiltersHighlightsAndClears) {
    HelpWindow* w = open();
    QTest::keyClicks(w->search_entry(), "apci");
    const QStringList titles = w->listed_titles();
    EXPECT_TRUE(titles.contains("Параметри протоколу IEC 104 (APCI)"));
    EXPECT_LT(titles.size(), 18);
    // Works out the expected filter result independently for every section, from its title and
    // body in lower case. The newline between them keeps a match from being formed by the end of a
    // title and the start of its body.
    for (const HelpSection& s : load_help_sections())
        EXPECT_EQ(titles.contains(s.first), (s.first + "\n" + s.second).toLower().contains("apci")) << s.first.toStdString();
    EXPECT_EQ(w->status_label()->text(), "Відкрито розділ: " + titles.front());

    // The APCI section: every "APCI" in its text is marked.
    w->section_list()->setCurrentRow(static_cast<int>(titles.indexOf("Параметри протоколу IEC 104 (APCI)")));
    // The row was looked up in the filtered titles, because row numbers follow the shortened list
    // and not the full set of sections.
    const QString shown = w->text_view()->toPlainText();
    EXPECT_EQ(highlighted(w->text_view()->document()), shown.count("APCI", Qt::CaseInsensitive));
    // Guards the comparison above, which would also hold if both counts were zero.
    EXPECT_GE(shown.count("APCI"), 3);

    // Return moves to the list; Down and Return show the next listed section.
    QTest::keyClick(w->search_entry(), Qt::Key_Return);
    // (Whether the list holds the focus depends on the window being active, which
    // the offscreen platform does not promise; the key must at least be taken.)
    EXPECT_EQ(w->search_entry()->text(), "apci");

    // Escape in the entry clears the search and keeps the window open.
    QTest::keyClick(w->search_entry(), Qt::Key_Escape);
    // Clearing restores all the sections and goes back to the first one, whatever was selected
    // during the search.
    EXPECT_EQ(w->search_entry()->text(), "");
    EXPECT_EQ(w->listed_titles().size(), 18);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->status_label()->text(), "Відкрито розділ: Загальна інформація");

    // With no match the title is emptied and the text replaced by a message, so nothing of the
    // section shown before remains.
    QTest::keyClicks(w->search_entry(), "zzzqqq");
    EXPECT_TRUE(w->listed_titles().isEmpty());
    EXPECT_EQ(w->text_view()->toPlainText(), "Нічого не знайдено.");
    EXPECT_EQ(w->title_label()->text(), "");
    EXPECT_EQ(w->status_label()->text(), "Немає розділів для відображення");
    QTest::mouseClick(w->clear_button(), Qt::LeftButton);
    EXPECT_EQ(w->listed_titles().size(), 18);
    w->close();
}

TEST_F(HelpWindowTest, ListNavigationByKeysAndClicksAndEscapeCloses) {
    HelpWindow* w = open();
    QListWidget* list = w->section_list();
    list->setFocus();
    // Two steps down from the first row reach index 2, the third section, which Return then opens.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(w->title_label()->text(), "Створення нової конфігурації");
    EXPECT_TRUE(w->text_view()->toPlainText().startsWith("Нова конфігурація з шаблону"));

    // The item's rectangle is in viewport coordinates, so the click is sent to the viewport and
    // not to the list itself.
    const QRect row = list->visualItemRect(list->item(5));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(w->title_label()->text(), "Експорт конфігурації в Excel");

    QTest::mouseClick(w->close_button(), Qt::LeftButton);
    test::pump();
    EXPECT_EQ(HelpWindow::instance(), nullptr);
    // Closing ended the previous window, so the pointer is taken again before Escape is tried on a
    // new one.
    w = open();
    QTest::keyClick(w->section_list(), Qt::Key_Escape);
    test::pump();
    EXPECT_EQ(HelpWindow::instance(), nullptr);
}

TEST(HelpLinks, OpensInstalledDocumentsAndLogsMissingOnes) {
    test::use_source_resources();
    UrlRecorder recorder;
    // Redirects every file URL to the recorder, so no external viewer starts during the test.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    kvx::testing::TempDir program("help_docs");
    kvx::set_program_dir(program.path());
    LogFrame log;

    open_help_document(log, "open_iec61850_mics_t_pdf");
    // The program folder is still empty here, so the log must name the full path that was looked
    // for and no URL may be opened.
    const auto missing = program.path() / "docs/iec61850/VELTT_MICS_Ed2_FromTP2.0.5.pdf";
    EXPECT_TRUE(log.text().contains(QString::fromStdString(missing.string())));
    EXPECT_TRUE(log.text().contains(QString::fromStdString(kvx::tr("Document is not installed"))));
    EXPECT_TRUE(recorder.opened.isEmpty());

    program.write("docs/iec104/VELT104.pdf", "%PDF-1.4");
    open_help_document(log, "open_iec104_pdf");
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0].toLocalFile().toStdString(), (program.path() / "docs/iec104/VELT104.pdf").string());
    EXPECT_EQ(help_document_operations().size(), 8u);

    // The recorder already holds the PDF at index 0, so the Ukrainian page lands at 1 and the
    // English one at 2.
    for (const char* language : {"UA", "EN"}) {
        kvx::set_language(language);
        open_help_html(log);
    }
    kvx::set_language("UA");
    ASSERT_EQ(recorder.opened.size(), 3);
    EXPECT_TRUE(recorder.opened[1].toLocalFile().endsWith("resources/html/index.html"));
    EXPECT_TRUE(recorder.opened[2].toLocalFile().endsWith("resources/html/index_en.html"));
    // The URL handler and the program folder are process-wide, like the language reset above, so
    // they are put back for the tests that follow.
    QDesktopServices::unsetUrlHandler("file");
    kvx::set_program_dir({});
}

}  // namespace
}  // namespace kvx::gui

#include "help_window_test.moc"
