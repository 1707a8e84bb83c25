/*
 * Shows the help sections in a single window: a filtered list on the left, the chosen section on
 * the right. Typing in the search box refills the list, which selects the first hit, renders its
 * markup and marks the search text in it. The listed_ vector links the two sides, turning a list
 * row into an index in sections_, so it must be refilled together with the list. Key presses in
 * the search box and the list pass through the event filter before the widgets see them.
 */
#include "help/help_window.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "help/help_markup.hpp"
#include "theme/icons.hpp"
#include "widgets/fonts.hpp"

namespace kvx::gui {

// A QPointer turns null by itself when the window is deleted, and show() tests for that.
QPointer<HelpWindow> HelpWindow::instance_;

// Creates the window on the first call and brings the existing one forward on later calls, where
// `parent` and `sections` are ignored. The inherited show() has to be called with its class name,
// because this static method hides it; showNormal() also brings back a minimised window.
HelpWindow* HelpWindow::show(QWidget* parent, std::vector<HelpSection> sections) {
    if (!instance_) {
        instance_ = new HelpWindow(parent, std::move(sections));
        instance_->QWidget::show();
    } else {
        instance_->showNormal();
    }
    instance_->raise();
    instance_->activateWindow();
    instance_->search_->setFocus();
    return instance_;
}

HelpWindow::HelpWindow(QWidget* parent, std::vector<HelpSection> sections)
    : QWidget(parent, Qt::Window), sections_(std::move(sections)) {
    setObjectName(QStringLiteral("help_window"));
    // Closing forgets the window; the next request builds it again.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Допомога"));
    if (parent) setWindowIcon(parent->window()->windowIcon());
    setMinimumSize(760, 500);
    resize(950, 620);
    if (parent) move(parent->window()->frameGeometry().topLeft() + QPoint(10, 5));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Пошук:"), this));
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("help_search"));
    search_->setFixedWidth(search_->fontMetrics().averageCharWidth() * 40 + 12);
    search_->installEventFilter(this);
    top->addSpacing(6);
    top->addWidget(search_);
    top->addSpacing(6);
    clear_ = new QPushButton(QStringLiteral("Очистити"), this);
    top->addWidget(clear_);
    top->addStretch(1);
    close_ = new QPushButton(QStringLiteral("Закрити"), this);
    top->addWidget(close_);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->addWidget(new QLabel(QStringLiteral("Розділи довідки"), left));
    list_ = new QListWidget(left);
    list_->setObjectName(QStringLiteral("help_sections"));
    list_->installEventFilter(this);
    left_layout->addWidget(list_);
    auto* right = new QWidget(split);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(right);
    title_->setFont(ui_font(11, true));
    right_layout->addWidget(title_);
    text_ = new QTextEdit(right);
    text_->setObjectName(QStringLiteral("help_text"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setFont(ui_font(10));
    text_->document()->setDocumentMargin(8);
    right_layout->addWidget(text_);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    // The section list as wide as its longest title (within a third of the
    // window), so that no title is cut.
    int longest = 0;
    for (const auto& section : sections_) longest = std::max(longest, list_->fontMetrics().horizontalAdvance(section.first));
    // The sizes share 930 pixels, the 950 of the window less its two margins of 10. With a longest
    // title of 200 and a frame of 1, the list gets 200 + 2 + 16 = 218 and the text 712; a title of
    // 400 is held at 320.
    const int list_width = std::clamp(longest + 2 * list_->frameWidth() + 16, 190, 320);
    split->setSizes({list_width, 930 - list_width});
    layout->addWidget(split, 1);

    status_ = new QLabel(QStringLiteral("Готово"), this);
    layout->addWidget(status_);

    connect(search_, &QLineEdit::textChanged, this, [this] { _fill_sections(); });
    connect(clear_, &QPushButton::clicked, this, [this] { _clear_search(); });
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { _show_section(row); });
    // Comes last, since it writes to the list, the title, the text and the status label, which
    // must all exist by then.
    _fill_sections();
}

QStringList HelpWindow::listed_titles() const {
    QStringList titles;
    for (int i : listed_) titles << sections_[static_cast<size_t>(i)].first;
    return titles;
}

// Keeps the sections whose title or content holds the search text, ignoring case; an empty search
// keeps all. The line break put between title and content stops a match from running from one into
// the other. If sections 1 and 3 match, listed_ is {1, 3} and row 1 stands for section 3.
void HelpWindow::_fill_sections() {
    const QString needle = search_->text().trimmed().toLower();
    listed_.clear();
    for (size_t i = 0; i < sections_.size(); ++i) {
        const auto& [title, content] = sections_[i];
        if (needle.isEmpty() || (title + QLatin1Char('\n') + content).toLower().contains(needle))
            listed_.push_back(static_cast<int>(i));
    }
    {
        // Clearing and refilling can change the current row, and each such signal would render a
        // section halfway through the update.
        const QSignalBlocker quiet(list_);
        list_->clear();
        list_->addItems(listed_titles());
    }
    status_->setText(QStringLiteral("Розділів: ") + QString::number(listed_.size()));
    if (listed_.empty()) return _show_section(-1);
    list_->setCurrentRow(0);
    // setCurrentRow signals only when the row changes, so the section is also shown directly; the
    // text and its marks then follow the new search in any case.
    _show_section(0);
}

// Takes a row of the filtered list, not an index in sections_. Row -1, which Qt reports when
// nothing is current and _fill_sections passes when nothing matches, leads to the "nothing found"
// text.
void HelpWindow::_show_section(int row) {
    if (row < 0 || row >= static_cast<int>(listed_.size())) {
        title_->clear();
        text_->setPlainText(QStringLiteral("Нічого не знайдено."));
        status_->setText(QStringLiteral("Немає розділів для відображення"));
        return;
    }
    const auto& [title, content] = sections_[static_cast<size_t>(listed_[static_cast<size_t>(row)])];
    title_->setText(title);
    // Rendering replaces the whole document, which also removes the marks of the previous search;
    // the marking therefore has to come after it.
    render_help_markup(*text_->document(), content);
    text_->moveCursor(QTextCursor::Start);
    _highlight();
    status_->setText(QStringLiteral("Відкрито розділ: ") + title);
}

void HelpWindow::_highlight() {
    const QString needle = search_->text().trimmed();
    if (needle.isEmpty()) return;
    QTextCharFormat yellow;
    yellow.setBackground(QColor(Qt::yellow));
    QTextDocument* doc = text_->document();
    // Each search starts behind the previous hit, so the loop ends at the end of the document.
    // Merging sets just the background and keeps the fonts and colours of the markup.
    // QTextDocument::find ignores case by default, as the list filter does.
    for (QTextCursor found = doc->find(needle); !found.isNull(); found = doc->find(needle, found))
        found.mergeCharFormat(yellow);
}

void HelpWindow::_clear_search() {
    // Clearing a non-empty box emits textChanged, which lists all sections again.
    search_->clear();
    search_->setFocus();
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return void(close());
    QWidget::keyPressEvent(event);
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape here clears the search instead of closing the window. The event must be consumed,
        // or it would travel up to keyPressEvent, which closes on Escape.
        if (watched == search_ && key == Qt::Key_Escape) {
            _clear_search();
            return true;
        }
        if (watched == search_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            list_->setFocus();
            return true;
        }
        // Renders the current row again, which also scrolls its text back to the top.
        if (watched == list_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            _show_section(list_->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kvx::gui
