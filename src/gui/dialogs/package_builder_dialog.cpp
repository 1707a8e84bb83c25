/*
 * Asks for a source folder and a package file and hands both back to a caller that waits in run().
 * OK, Cancel, the keys and the close box all lead to finish(), which stores the result, emits
 * finished() and only then closes the window. run() copies the result while that signal is being
 * delivered and returns it when its event loop ends.
 */
#include "dialogs/package_builder_dialog.hpp"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/main_frame.hpp"
#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/modal_window_manager.hpp"

namespace kvx::gui {

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

// Trims exactly as the checks in on_ok() do, so a path that passed them is not empty here.
std::filesystem::path path_of(const QLineEdit* entry) { return std::filesystem::path(entry->text().trimmed().toStdString()); }

}  // namespace

// Both fields start with usable proposals: the program folder, and `name_file` inside it. The size
// is fixed, so further rows need a larger one.
TemplateCreator::TemplateCreator(QWidget* main_window, const QString& title, const QString& name_file)
    : QWidget(main_window ? main_window->window() : nullptr, Qt::Window | Qt::Dialog),
      main_window_(main_window),
      name_file_(name_file) {
    setWindowTitle(title);
    set_style_name(this, "TFrame");
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(550, 200);

    const QString program_folder = QDir::toNativeSeparators(MainFrame::get_app_dir());
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setColumnStretch(1, 1);
    grid->addWidget(new QLabel(u("Директорія:"), this), 0, 0);
    directory_ = new QLineEdit(program_folder, this);
    grid->addWidget(directory_, 0, 1);
    auto* browse_dir = new QPushButton(u("Огляд"), this);
    grid->addWidget(browse_dir, 0, 2);
    grid->addWidget(new QLabel(u("Файл результату:"), this), 1, 0);
    file_ = new QLineEdit(QDir::toNativeSeparators(QDir(MainFrame::get_app_dir()).filePath(name_file_)), this);
    grid->addWidget(file_, 1, 1);
    auto* browse_file_button = new QPushButton(u("Огляд"), this);
    grid->addWidget(browse_file_button, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(u("Відміна"), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    set_style_name(ok_, "Primary.TButton");
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    grid->setRowMinimumHeight(2, 20);
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setRowMinimumHeight(4, 20);

    connect(browse_dir, &QPushButton::clicked, this, &TemplateCreator::browse_directory);
    connect(browse_file_button, &QPushButton::clicked, this, &TemplateCreator::browse_file);
    connect(ok_, &QPushButton::clicked, this, &TemplateCreator::on_ok);
    connect(cancel_, &QPushButton::clicked, this, &TemplateCreator::on_cancel);

    // Offset from the main window's corner: a window at (100, 80) puts the dialog at (250, 230).
    // Without a main window the position is left to the window system.
    if (QWidget* top = main_window ? main_window->window() : nullptr) move(top->frameGeometry().topLeft() + QPoint(150, 150));
}

// The chooser starts in the folder now typed in the field; an empty answer means it was cancelled,
// and the field stays as it was.
void TemplateCreator::browse_directory() {
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), directory_->text().trimmed());
    if (!chosen.isEmpty()) directory_->setText(QDir::toNativeSeparators(chosen));
}

void TemplateCreator::browse_file() {
    // The builder's own question covers a file that exists, typed or chosen.
    QFileDialog dialog(this, QString(), directory_->text().trimmed(), QStringLiteral("*.pkg"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Completes a name entered in this chooser without a suffix, such as "my" to "my.pkg". A name
    // typed straight into the dialog's file field is taken as it stands.
    dialog.setDefaultSuffix(QStringLiteral("pkg"));
    dialog.selectFile(name_file_);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        file_->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

// Only blank fields are refused, and the dialog then stays open for a correction. Whether the
// folder exists or the file can be written is not checked here.
void TemplateCreator::on_ok() {
    if (directory_->text().trimmed().isEmpty()) {
        AppMessageBox::showerror(u("Помилка"), u("Виберіть директорію!"), this);
        return;
    }
    if (file_->text().trimmed().isEmpty()) {
        AppMessageBox::showerror(u("Помилка"), u("Вкажіть файл!"), this);
        return;
    }
    finish(Result{path_of(directory_), path_of(file_)});
}

void TemplateCreator::on_cancel() { finish(std::nullopt); }

// Acts once; later calls return early, so the first answer stands. result_ must be set before the
// signal, because the handler in run() reads it at that moment, and the window is closed last.
void TemplateCreator::finish(std::optional<Result> result) {
    if (closed_) return;
    closed_ = true;
    result_ = std::move(result);
    emit finished();
    ModalWindowManager::close(this);
}

// This is a plain QWidget, so QDialog's handling of Escape and of a default button does not exist
// and is supplied here. Key_Enter is the one on the numeric keypad.
void TemplateCreator::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        on_cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        on_ok();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Makes the close box a Cancel: the first request is ignored and goes through finish(), otherwise
// the window would vanish while run() still waits for the signal.
void TemplateCreator::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        event->ignore();
        on_cancel();
        return;
    }
    QWidget::closeEvent(event);
}

// Blocks the caller but keeps the GUI alive through a nested event loop.
std::optional<TemplateCreator::Result> TemplateCreator::run() {
    std::optional<Result> result;
    QEventLoop loop;
    // `loop` is the connection's context, so the connection ends with it and the captured
    // references cannot outlive this call. The result goes into a local, so that nothing is read
    // from the dialog after the loop has ended.
    connect(this, &TemplateCreator::finished, &loop, [&] {
        result = result_;
        loop.quit();
    });
    ModalWindowManager::open(this, main_window_, directory_);
    loop.exec();
    return result;
}

}  // namespace kvx::gui
