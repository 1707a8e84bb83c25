/*
 * Inspects the XML files of a folder in the background and shows the findings as plain text. check
 * reads the two input fields, clears the view and starts a ToolWorker job; the job's lines return
 * through append, and the finished signal enables the Check button again. A static pointer lets
 * open reuse a standing window. close_app stops the worker, clears that pointer and then hands the
 * window to ModalWindowManager.
 */
#include "tools/xml_inspector_window.hpp"

#include "theme/theme.hpp"
#include "tools/tool_worker.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/fonts.hpp"
#include "widgets/modal_window_manager.hpp"
#include "widgets/qtr.hpp"

#include <kvx/core/atomic_file.hpp>
#include <kvx/scl/schema_validator.hpp>
#include <kvx/scl/xml_inspector.hpp>

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kvx::gui {

namespace {

// Turns null by itself when the window is destroyed; close_app also clears it by hand.
QPointer<XmlInspectorWindow>& the_window() {
    static QPointer<XmlInspectorWindow> window;
    return window;
}

}  // namespace

// A window that is already open is passed on with the parent ModalWindowManager reports for it, so
// the `parent` of this call has no effect then.
XmlInspectorWindow* XmlInspectorWindow::open(QWidget* parent) {
    if (XmlInspectorWindow* open = the_window()) {
        ModalWindowManager::open(open, ModalWindowManager::parent_of(open), open->check_button_);
        return open;
    }
    auto* window = new XmlInspectorWindow(parent);
    the_window() = window;
    ModalWindowManager::open(window, parent, window->check_button_);
    schedule_titlebar_theme(window, {10, 80, 200});
    return window;
}

XmlInspectorWindow* XmlInspectorWindow::instance() { return the_window(); }

XmlInspectorWindow::XmlInspectorWindow(QWidget* parent)
    : QWidget(parent ? parent->window() : nullptr, Qt::Window | Qt::Dialog), worker_(new ToolWorker(this)) {
    setObjectName(QStringLiteral("xml_inspector_window"));
    scl::init_xml_tools();  // before the first check on the worker
    setWindowTitle(qtr("XML Inspector"));
    if (parent) setWindowIcon(parent->window()->windowIcon());
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->addWidget(new QLabel(qtr("Extension") + QLatin1Char(':'), this), 0, 0);
    // Built from pointer and length, so the constant need not end with a zero byte.
    extensions_ = new QLineEdit(QString::fromUtf8(scl::DEFAULT_INSPECT_EXTENSIONS.data(),
                                                  static_cast<int>(scl::DEFAULT_INSPECT_EXTENSIONS.size())),
                                this);
    form->addWidget(extensions_, 0, 1, 1, 2);
    form->addWidget(new QLabel(qtr("Directory") + QLatin1Char(':'), this), 1, 0);
    directory_ = new QLineEdit(QDir::currentPath(), this);
    form->addWidget(directory_, 1, 1);
    browse_button_ = new QPushButton(qtr("Browse"), this);
    set_style_name(browse_button_, "App.TButton");
    form->addWidget(browse_button_, 1, 2);
    form->setColumnStretch(1, 1);
    column->addLayout(form);

    auto* buttons = new QHBoxLayout;
    check_button_ = new QPushButton(qtr("Check"), this);
    clear_button_ = new QPushButton(qtr("Clear"), this);
    save_button_ = new QPushButton(qtr("Save results"), this);
    set_style_name(check_button_, "Primary.TButton");
    set_style_name(clear_button_, "App.TButton");
    set_style_name(save_button_, "App.TButton");
    buttons->addWidget(check_button_);
    buttons->addWidget(clear_button_);
    buttons->addStretch(1);
    buttons->addWidget(save_button_);
    column->addLayout(buttons);

    result_ = new QPlainTextEdit(this);
    result_->setReadOnly(true);
    result_->setLineWrapMode(QPlainTextEdit::NoWrap);
    result_->setFont(mono_font(10));
    result_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    result_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const auto& c = get_colors();
    // The single arg call fills %1 to %3 in one pass. The lookups use at, which throws if the
    // theme lacks a colour key.
    result_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; selection-background-color: %3; "
                                          "selection-color: #ffffff; }")
                               .arg(c.at("log_bg"), c.at("text"), c.at("primary")));
    column->addWidget(result_, 1);

    connect(browse_button_, &QPushButton::clicked, this, &XmlInspectorWindow::browse);
    connect(check_button_, &QPushButton::clicked, this, &XmlInspectorWindow::check);
    connect(clear_button_, &QPushButton::clicked, this, &XmlInspectorWindow::clear);
    connect(save_button_, &QPushButton::clicked, this, &XmlInspectorWindow::save_result);
    connect(worker_, &ToolWorker::text_ready, this, &XmlInspectorWindow::append);
    // Check is the one button locked during a run; it is unlocked before check_finished so that a
    // listener finds it usable.
    connect(worker_, &ToolWorker::finished, this, [this] {
        check_button_->setEnabled(true);
        emit check_finished();
    });

    // 900 by 600 pixels, 150 pixels right of and below the main window's corner.
    resize(900, 600);
    // With the main window at (100, 80) this one goes to (250, 230); without a parent no position
    // is set.
    if (parent) move(parent->window()->geometry().topLeft() + QPoint(150, 150));
}

XmlInspectorWindow::~XmlInspectorWindow() = default;

bool XmlInspectorWindow::busy() const { return worker_->busy(); }

QString XmlInspectorWindow::result_text() const { return result_->toPlainText(); }

// Text goes in at the end exactly as it comes, without an added line break, because the job
// started by check already ends its lines.
void XmlInspectorWindow::append(const QString& text) {
    QScrollBar* bar = result_->verticalScrollBar();
    result_->moveCursor(QTextCursor::End);
    result_->insertPlainText(text);
    bar->setValue(bar->maximum());
}

// A cancelled dialog gives an empty string and leaves the field as it was.
void XmlInspectorWindow::browse() {
    const QString dir = QFileDialog::getExistingDirectory(this, qtr("Choose directory"), directory_->text().trimmed());
    if (!dir.isEmpty()) directory_->setText(QDir::toNativeSeparators(dir));
}

// The old results are cleared after the tests, so a refused call leaves them alone and the view
// starts empty for each run.
void XmlInspectorWindow::check() {
    if (busy()) return;
    const QString dir = directory_->text().trimmed();
    if (dir.isEmpty()) {
        AppMessageBox::showwarning(qtr("Warning"), qtr("Choose directory"), this);
        return;
    }
    result_->clear();
    const std::set<std::string> extensions = scl::parse_extensions(extensions_->text().toStdString());
    // Folder and extensions are copied into the job: the input fields stay editable during the run
    // and must not be read from the worker thread.
    const bool started = worker_->start([root = std::filesystem::path(dir.toStdString()), extensions](
                                            const auto& emit_text, const std::atomic<bool>& cancel) {
        scl::inspect_folder(root, extensions, [&](const std::string& line) { emit_text(line + "\n"); }, &cancel);
    });
    if (started) check_button_->setEnabled(false);
}

// During a run this removes just the text that has arrived; later batches are still appended.
void XmlInspectorWindow::clear() { result_->clear(); }

// Trimming serves the emptiness test alone; the file receives the text with its outer white space.
void XmlInspectorWindow::save_result() {
    const QString text = result_text();
    if (text.trimmed().isEmpty()) {
        AppMessageBox::showinfo(qtr("Information"), qtr("Nothing to save"), this);
        return;
    }
    QFileDialog dialog(this, qtr("Save results"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilters({qtr("Text files") + QStringLiteral(" (*.txt)"), qtr("All files") + QStringLiteral(" (*.*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    try {
        // A failed write throws; the user then sees the reason and the success message is skipped.
        write_file_atomic(std::filesystem::path(path.toStdString()), text.toStdString());
    } catch (const std::exception& e) {
        AppMessageBox::showerror(qtr("Error"), qtr("Could not save the file") + QStringLiteral(":\n") +
                                                   QString::fromStdString(e.what()), this);
        return;
    }
    AppMessageBox::showinfo(qtr("Information"), qtr("Results saved to the file") + QStringLiteral(":\n") + path, this);
}

void XmlInspectorWindow::close_app() {
    if (!AppMessageBox::askokcancel(QStringLiteral("Вихід"), QStringLiteral("Ви впевнені, що хочете закрити утиліту?"),
                                    this))
        return;
    // Waits for the job to stop and lets its last text reach the view, so it has to run while the
    // widgets exist.
    worker_->cancel_and_wait();
    // Cleared before the window is closed, so that the next open creates a new window instead of
    // reusing this one.
    the_window() = nullptr;
    ModalWindowManager::close(this);
}

// The event is refused first so that the window stays if the user declines the question.
void XmlInspectorWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    close_app();
}

}  // namespace kvx::gui
