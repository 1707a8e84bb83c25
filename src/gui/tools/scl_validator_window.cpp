/*
 * Runs schema checks of SCL files in the background and gathers their text in one view. A button
 * handler asks for a path, check_file or check_folder captures the schema root, edition and path,
 * and run hands the job to the ToolWorker. The text comes back through append, and the worker's
 * finished signal unlocks the controls that run has locked. The window is registered in a static
 * pointer, which show reads and close_app clears once the worker has stopped.
 */
#include "tools/scl_validator_window.hpp"

#include "theme/theme.hpp"
#include "tools/tool_worker.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/qtr.hpp"

#include <kvx/core/app_settings.hpp>
#include <kvx/core/atomic_file.hpp>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kvx::gui {

namespace fs = std::filesystem;

namespace {

// The QPointer turns null by itself when the window is destroyed, for example along with its
// parent. It is returned by reference so that show and close_app can assign it.
QPointer<SclValidatorWindow>& the_window() {
    static QPointer<SclValidatorWindow> window;
    return window;
}

constexpr const char* kHowToSupplySchemas =
    "Put the schema sets of IEC 61850-6 into its folders XSDEd1 and XSDEd2 (SCL.xsd with the files it "
    "includes), or choose a folder that holds them with the button on the right.";

fs::path to_path(const QString& text) { return fs::path(text.toStdString()); }
QString from_path(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

// This static show hides QWidget::show, hence the qualified calls below. With a window already
// open, `parent` and `settings` are ignored: it keeps those it was created with.
SclValidatorWindow* SclValidatorWindow::show(QWidget* parent, AppSettings& settings) {
    if (SclValidatorWindow* open = the_window()) {
        // Clears just the minimized bit, so a maximized window comes back maximized.
        open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        open->QWidget::show();
        open->raise();
        open->activateWindow();
        open->setFocus();
        return open;
    }
    auto* window = new SclValidatorWindow(parent, settings);
    the_window() = window;
    window->QWidget::show();
    window->activateWindow();
    window->setFocus();
    schedule_titlebar_theme(window, {10, 80, 200});
    return window;
}

SclValidatorWindow* SclValidatorWindow::instance() { return the_window(); }

// `settings` is held by reference and must outlive the window. The geometry is set last because
// sizeHint depends on the finished layout.
SclValidatorWindow::SclValidatorWindow(QWidget* parent, AppSettings& settings)
    // A window of its own that stays in front of the main window.
    : QWidget(parent ? parent->window() : nullptr, Qt::Window), settings_(settings), worker_(new ToolWorker(this)) {
    setObjectName(QStringLiteral("scl_validator_window"));
    scl::init_xml_tools();  // before the first check on the worker
    setWindowTitle(QStringLiteral("IEC 61850 SCL Validator"));
    if (parent) setWindowIcon(parent->window()->windowIcon());
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    auto* edition_group = new QGroupBox(QStringLiteral("Версія IEC 61850"), this);
    auto* edition_row = new QHBoxLayout(edition_group);
    edition1_ = new QRadioButton(QStringLiteral("Edition 1"), edition_group);
    edition2_ = new QRadioButton(QStringLiteral("Edition 2"), edition_group);
    // Radio buttons with the same parent exclude each other, so from here on exactly one is
    // checked, which edition() relies on.
    edition2_->setChecked(true);
    edition_row->addWidget(edition1_);
    edition_row->addWidget(edition2_);
    edition_row->addStretch(1);
    column->addWidget(edition_group);

    auto path_group = [this, column](const QString& title, QLineEdit*& entry, QPushButton*& button,
                                     const QString& caption) {
        auto* group = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(group);
        entry = new QLineEdit(group);
        entry->setReadOnly(true);
        button = new QPushButton(caption, group);
        set_style_name(button, "App.TButton");
        row->addWidget(entry, 1);
        row->addWidget(button);
        column->addWidget(group);
    };
    path_group(QStringLiteral("Вхідний файл"), file_entry_, file_button_, QStringLiteral("Вибрати файл і перевірити"));
    path_group(QStringLiteral("Вхідна папка"), folder_entry_, folder_button_,
               QStringLiteral("Вибрати папку і перевірити"));

    // Where the schemas come from, or how to supply them when they are missing.
    auto* schema_row = new QHBoxLayout;
    schema_label_ = new QLabel(this);
    schema_label_->setWordWrap(true);
    schema_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    schema_button_ = new QPushButton(qtr("Choose schema folder"), this);
    set_style_name(schema_button_, "App.TButton");
    schema_row->addWidget(schema_label_, 1);
    schema_row->addWidget(schema_button_, 0, Qt::AlignTop);
    column->addLayout(schema_row);

    auto* result_group = new QGroupBox(QStringLiteral("Результати перевірки"), this);
    auto* result_column = new QVBoxLayout(result_group);
    result_ = new QPlainTextEdit(result_group);
    result_->setReadOnly(true);
    result_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    result_->setFont(QFont(QStringLiteral("Courier"), 10));
    result_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    result_column->addWidget(result_);
    column->addWidget(result_group, 1);

    auto* buttons = new QHBoxLayout;
    save_button_ = new QPushButton(QStringLiteral("Зберегти результат перевірки"), this);
    close_button_ = new QPushButton(QStringLiteral("Закрити"), this);
    set_style_name(save_button_, "App.TButton");
    set_style_name(close_button_, "App.TButton");
    buttons->addWidget(save_button_);
    buttons->addStretch(1);
    buttons->addWidget(close_button_);
    column->addLayout(buttons);

    append(QStringLiteral("Готовий до роботи. Натисніть 'Вибрати файл' або 'Вибрати папку'.\n"));
    refresh_schema_state();

    connect(file_button_, &QPushButton::clicked, this, &SclValidatorWindow::check_selected_file);
    connect(folder_button_, &QPushButton::clicked, this, &SclValidatorWindow::check_files_in_folder);
    connect(save_button_, &QPushButton::clicked, this, &SclValidatorWindow::save_result);
    connect(close_button_, &QPushButton::clicked, this, &SclValidatorWindow::close_app);
    connect(schema_button_, &QPushButton::clicked, this, &SclValidatorWindow::choose_schema_folder);
    connect(worker_, &ToolWorker::text_ready, this, &SclValidatorWindow::append);
    // The worker has dropped its busy state before it emits finished, so a listener of
    // check_finished can start the next check at once.
    connect(worker_, &ToolWorker::finished, this, [this] {
        set_busy(false);
        emit check_finished();
    });

    // Its natural size and 700 by 500 pixels more, in the middle of the
    // screen; never larger than the screen (title bar and frame included).
    QSize size = sizeHint() + QSize(700, 500);
    if (const QScreen* screen = parent ? parent->window()->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Example: a hint of 500 by 400 asks for 1200 by 900. A screen area of 1366 by 728 at the
        // origin allows 1346 by 668, so the window becomes 1200 by 668 with its corner at (82,
        // 29).
        size = size.boundedTo(area.size() - QSize(20, 60));
        resize(size);
        move(area.center() - QPoint(width() / 2, height() / 2));
    } else {
        resize(size);
    }
}

// The worker is a child object, deleted by the base class destructor. Its own destructor cancels a
// running check and waits for it, so destruction without close_app can block too.
SclValidatorWindow::~SclValidatorWindow() = default;

scl::SclEdition SclValidatorWindow::edition() const {
    return edition1_->isChecked() ? scl::SclEdition::first : scl::SclEdition::second;
}

QRadioButton* SclValidatorWindow::edition_button(scl::SclEdition edition) const {
    return edition == scl::SclEdition::first ? edition1_ : edition2_;
}

QString SclValidatorWindow::result_text() const { return result_->toPlainText(); }

bool SclValidatorWindow::busy() const { return worker_->busy(); }

// A complete bundled folder wins over the user's choice. If neither is complete, the bundled path
// is still returned, and refresh_schema_state shows it as the place to put the schemas; a result
// is therefore no proof that schemas exist.
fs::path SclValidatorWindow::schema_root() const {
    const fs::path bundled = scl::bundled_schema_root();
    if (scl::schema_root_complete(bundled)) return bundled;
    if (!settings_.scl_schema_dir.empty() && scl::schema_root_complete(settings_.scl_schema_dir))
        return settings_.scl_schema_dir;
    return bundled;
}

void SclValidatorWindow::refresh_schema_state() {
    const fs::path root = schema_root();
    if (scl::schema_root_complete(root)) {
        schema_label_->setText(qtr("IEC 61850-6 schemas") + QStringLiteral(": ") + from_path(root));
        schema_label_->setStyleSheet(QString());
        return;
    }
    schema_label_->setText(qtr("The IEC 61850-6 schemas are not installed") + QStringLiteral(": ") +
                           from_path(root) + QStringLiteral("\n") + qtr(kHowToSupplySchemas));
    schema_label_->setStyleSheet(QStringLiteral("color: %1;").arg(get_colors().at("danger")));
}

// A refused folder leaves settings and label as they were. An accepted one is stored, yet
// schema_root still prefers a complete bundled folder.
bool SclValidatorWindow::use_schema_folder(const QString& dir) {
    if (!scl::schema_root_complete(to_path(dir))) return false;
    settings_.scl_schema_dir = dir.toStdString();
    refresh_schema_state();
    return true;
}

void SclValidatorWindow::choose_schema_folder() {
    const QString dir = QFileDialog::getExistingDirectory(this, qtr("Choose the folder with XSDEd1 and XSDEd2"),
                                                          QString::fromStdString(settings_.scl_schema_dir));
    if (dir.isEmpty()) return;
    if (!use_schema_folder(dir))
        AppMessageBox::showwarning(qtr("Warning"), qtr("This folder holds no XSDEd1/SCL.xsd and XSDEd2/SCL.xsd") +
                                                       QStringLiteral(":\n") + dir, this);
}

// insertPlainText writes at the cursor and would replace a selection the user has made, hence the
// move to the end. It adds no line break, so a piece that stops in the middle of a line is
// continued by the next one.
void SclValidatorWindow::append(const QString& text) {
    QScrollBar* bar = result_->verticalScrollBar();
    result_->moveCursor(QTextCursor::End);
    result_->insertPlainText(text);
    bar->setValue(bar->maximum());
}

// Save and Close stay enabled during a check: saving writes the text shown so far, and closing
// cancels the check.
void SclValidatorWindow::set_busy(bool busy) {
    for (QWidget* w : std::initializer_list<QWidget*>{file_button_, folder_button_, schema_button_, edition1_, edition2_})
        w->setEnabled(!busy);
}

// Locking the controls after the start is early enough even for a very short job: the worker
// learns of its thread's end through a queued connection, so finished cannot arrive before control
// is back in the event loop.
void SclValidatorWindow::run(const std::function<void(const scl::TextSink&, const std::atomic<bool>&)>& job) {
    if (worker_->start([job](const auto& emit_text, const std::atomic<bool>& cancel) { job(emit_text, cancel); }))
        set_busy(true);
}

void SclValidatorWindow::check_selected_file() {
    // Tested before the dialog so that no path is asked for in vain; check_file tests again
    // because it can also be called directly.
    if (busy()) return;
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Виберіть SCL-файл"), last_file_,
        QStringLiteral("SCL файли (*.icd *.iid *.cid *.ssd *.scd);;Всі XML файли (*.xml);;Всі файли (*.*)"));
    if (!path.isEmpty()) check_file(path);
}

void SclValidatorWindow::check_files_in_folder() {
    if (busy()) return;
    const QString path = QFileDialog::getExistingDirectory(this, QStringLiteral("Виберіть папку з SCL-файлами"), last_folder_);
    if (!path.isEmpty()) check_folder(path);
}

void SclValidatorWindow::check_file(const QString& path) {
    if (busy()) return;
    last_file_ = path;
    file_entry_->setText(path);
    // The captures are evaluated here on the GUI thread, since the job must not read widgets from
    // the worker. Changing the edition or schema folder later does not affect a running check. The
    // cancel flag is unused, so closing the window waits until the file is done.
    run([root = schema_root(), edition = edition(), file = to_path(path)](const scl::TextSink& sink,
                                                                           const std::atomic<bool>&) {
        scl::report_file_check(root, edition, file, sink);
    });
}

void SclValidatorWindow::check_folder(const QString& path) {
    if (busy()) return;
    last_folder_ = path;
    folder_entry_->setText(path);
    // A folder check does take the cancel flag. The pointer stays valid for the whole job because
    // the thread's function shares ownership of the flag.
    run([root = schema_root(), edition = edition(), dir = to_path(path)](const scl::TextSink& sink,
                                                                          const std::atomic<bool>& cancel) {
        scl::report_folder_check(root, edition, dir, sink, &cancel);
    });
}

void SclValidatorWindow::save_result() {
    const QString text = result_text().trimmed();
    if (text.isEmpty()) {
        AppMessageBox::showinfo(QStringLiteral("Інформація"), QStringLiteral("Немає даних для збереження."), this);
        return;
    }
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilters({QStringLiteral("Текстові файли (*.txt)"), QStringLiteral("Всі файли (*.*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    try {
        write_file_atomic(to_path(path), text.toStdString());
    } catch (const std::exception& e) {
        AppMessageBox::showerror(QStringLiteral("Помилка"),
                                 QStringLiteral("Не вдалося зберегти файл:\n") + QString::fromStdString(e.what()), this);
        return;
    }
    AppMessageBox::showinfo(QStringLiteral("Успіх"), QStringLiteral("Результат збережено у файл:\n") + path, this);
}

void SclValidatorWindow::close_app() {
    if (!AppMessageBox::askokcancel(QStringLiteral("Вихід"), QStringLiteral("Ви впевнені, що хочете закрити утиліту?"),
                                    this))
        return;
    // Blocks until the job has returned, then delivers its remaining text and emits finished. Both
    // reach the widgets, so this must come before the teardown.
    worker_->cancel_and_wait();
    // Cleared by hand because the object lives on until the event loop handles deleteLater; a show
    // in between must create a new window, not raise the hidden one. Deleting at once would
    // destroy the Close button while its click is still being handled.
    the_window() = nullptr;
    hide();
    deleteLater();
}

// Refusing the event first keeps the window open if the user declines. close_app hides the window
// instead of closing it, so it does not lead back here.
void SclValidatorWindow::closeEvent(QCloseEvent* event) {
    // The window's close button asks as the Close button does.
    event->ignore();
    close_app();
}

}  // namespace kvx::gui
