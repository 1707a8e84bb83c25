/*
 * Turns a memory-map workbook into a ".104" XML file through a form that stays open for repeated
 * runs. open() shows the form, and choosing a workbook goes through set_input_file(), which
 * proposes the folder, name and model that the user may still edit. generate() reads the fields
 * afresh, stops with a warning in the form's own log at the first one that is unusable, and
 * otherwise hands copies of the values to a worker started by that log. The worker comes back to
 * the GUI thread for the overwrite question, and the outcome lands in the same log. All ways of
 * closing meet in close_dialog(), guarded by closed_.
 */
#include "dialogs/memory_map_dialog.hpp"

#include <any>
#include <filesystem>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <kvx/iec104/xml_from_xlsx.hpp>

#include "theme/theme.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/fonts.hpp"
#include "widgets/gui_thread.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/modal_window_manager.hpp"

namespace kvx::gui {

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

std::filesystem::path path_of(const QString& text) { return std::filesystem::path(text.toStdString()); }

// Gives the captions a common minimum width of 16 average characters in their own font, so the
// column scales with the font instead of relying on a pixel count.
QLabel* label(const char* text, QWidget* parent) {
    auto* l = new QLabel(u(text), parent);
    l->setMinimumWidth(QFontMetrics(l->font()).averageCharWidth() * 16);
    return l;
}

}  // namespace

// Builds the whole form and places it. The Qt parent is the top-level window around `parent`, not
// `parent` itself, so the form belongs to that window; without a parent it is a free window and is
// not positioned here.
Generate104Dialog::Generate104Dialog(QWidget* parent)
    : QWidget(parent ? parent->window() : nullptr, Qt::Window | Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle(u("Генерація 104 xml з Excel файлу"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    set_style_name(this, "TFrame");

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(10);
    grid->setColumnStretch(1, 1);
    input_ = new QLineEdit(this);
    input_->setMinimumWidth(QFontMetrics(input_->font()).averageCharWidth() * 55);
    folder_ = new QLineEdit(this);
    name_ = new QLineEdit(this);
    model_ = new QLineEdit(this);
    auto* choose_folder = new QPushButton(u("Обрати вихідну папку"), this);
    grid->addWidget(label("Вхідний файл:", this), 0, 0);
    grid->addWidget(input_, 0, 1, 1, 3);
    grid->setRowMinimumHeight(0, 14);
    grid->addWidget(label("Вихідна папка:", this), 1, 0);
    grid->addWidget(folder_, 1, 1, 1, 2);
    grid->addWidget(choose_folder, 1, 3);
    grid->addWidget(label("Вихідний файл:", this), 2, 0);
    grid->addWidget(name_, 2, 1);
    grid->addWidget(label("Модель:", this), 2, 2);
    grid->addWidget(model_, 2, 3);
    grid->setVerticalSpacing(14);

    auto* close = new QPushButton(u("Закрити"), this);
    auto* choose_file = new QPushButton(u("Обрати файл"), this);
    generate_ = new QPushButton(u("Згенерувати"), this);
    set_style_name(generate_, "Primary.TButton");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {close, choose_file, generate_}) buttons->addWidget(b, 1);
    grid->addLayout(buttons, 3, 0, 1, 4);

    const QFont log_font = mono_font(11);
    log_ = new LogFrame(this, 50, &log_font);
    log_->setMinimumHeight(220);
    grid->addWidget(log_, 4, 0, 1, 4);
    ask_overwrite_ = new QCheckBox(u("Запитувати дозвіл на перезапис, якщо вихідний файл вже існує"), this);
    ask_overwrite_->setChecked(true);
    grid->addWidget(ask_overwrite_, 5, 0, 1, 4);
    log_->log_info(u("Готовий до роботи"));

    connect(close, &QPushButton::clicked, this, &Generate104Dialog::close_dialog);
    connect(choose_file, &QPushButton::clicked, this, &Generate104Dialog::choose_input_file);
    connect(choose_folder, &QPushButton::clicked, this, &Generate104Dialog::choose_output_folder);
    connect(generate_, &QPushButton::clicked, this, &Generate104Dialog::generate);

    // The size is frozen only after every row is in the grid, as sizeHint() covers just what has
    // been added. The centring below needs this final size: with the parent's centre at (800, 500)
    // and a form of 700 x 600, the corner goes to (450, 200).
    adjustSize();
    setFixedSize(sizeHint());
    if (QWidget* top = parent ? parent->window() : nullptr) {
        const QRect g = top->frameGeometry();
        move(g.center() - QPoint(width() / 2, height() / 2));
    }
}

// Does not wait for the form to close, so the caller gets a pointer to a window that the user may
// close at any later moment.
Generate104Dialog* Generate104Dialog::open(QWidget* parent) {
    auto* dialog = new Generate104Dialog(parent);
    ModalWindowManager::open(dialog, parent, dialog->input_);
    // On top only while it opens, so that it does not hide other programs later.
    QTimer::singleShot(200, dialog, [dialog] {
        // Changing a window flag makes Qt hide the window, hence the show() that follows. The
        // timer has the dialog as its context, so it does not fire once the dialog is destroyed.
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        dialog->show();
    });
    return dialog;
}

// The folder is filled in only while it is blank, so one that was typed or chosen survives the
// choice of another workbook. Name and model are replaced each time, which also discards manual
// edits to them.
void Generate104Dialog::set_input_file(const QString& path) {
    input_->setText(QDir::toNativeSeparators(path));
    if (folder_->text().trimmed().isEmpty())
        folder_->setText(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    name_->setText(QString::fromStdString(kvx::build_output_104_name(path_of(path))));
    model_->setText(QString::fromStdString(kvx::build_output_104_model(path_of(path))));
}

void Generate104Dialog::choose_input_file() {
    const QString path = QFileDialog::getOpenFileName(this, u("Оберіть вхідний файл"), QFileInfo(input_->text()).absolutePath(),
                                                      u("Excel файли (*.xls *.xlsx);;Усі файли (*.*)"));
    // An empty path means that the file dialog was cancelled; the fields then keep what they had.
    if (!path.isEmpty()) set_input_file(path);
}

// Replaces the folder unconditionally, unlike set_input_file(); cancelling leaves it alone.
void Generate104Dialog::choose_output_folder() {
    const QString folder = QFileDialog::getExistingDirectory(this, u("Оберіть вихідну папку"), folder_->text().trimmed());
    if (folder.isEmpty()) return;
    folder_->setText(QDir::toNativeSeparators(folder));
    log_->log_info(u("Обрана вихідна папка ") + folder_->text());
}

// Checks the fields in order and reports only the first problem. Everything the worker needs is
// read here on the GUI thread, because widgets must not be touched from another thread.
void Generate104Dialog::generate() {
    const QString input = input_->text().trimmed(), folder = folder_->text().trimmed(), name = name_->text().trimmed();
    if (input.isEmpty()) return log_->log_warn(u("Не обрано вхідний файл."));
    if (folder.isEmpty()) return log_->log_warn(u("Не обрано вихідну папку."));
    if (name.isEmpty()) return log_->log_warn(u("Не вказано ім'я вихідного файлу."));
    const QStringList words = model_->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return log_->log_warn(u("Вкажіть модель і версію через пробіл, наприклад: VELT-ABC 14.13.2.3"));
    // filePath() joins folder and name, but returns an absolute name unchanged, so a full path
    // typed as the name overrides the folder field.
    const std::filesystem::path output = path_of(QDir(folder).filePath(name));
    // Fixed now for the success message, which thus names the path of this run even if the fields
    // are edited while the worker is busy.
    const QString output_text = QDir::toNativeSeparators(QString::fromStdString(output.string()));

    // Stays an empty function when the box is not ticked; the importer then receives no question
    // to ask.
    kvx::ConfirmOverwrite confirm;
    if (ask_overwrite_->isChecked()) {
        // The worker waits while the question is on screen.
        confirm = [self = QPointer<Generate104Dialog>(this)](const std::filesystem::path& path) {
            // The importer calls this on its worker, while a message box has to live on the GUI
            // thread. The reference captures hold because the worker waits for the answer.
            return call_on_gui([&] {
                // Tested on the GUI thread, where the dialog is destroyed. A dialog that is gone
                // counts as a "no", so the existing file is not overwritten without consent.
                if (!self) return false;
                return AppMessageBox::askyesno(
                    u("Файл вже існує"),
                    u("Файл вже існує:\n") + QDir::toNativeSeparators(QString::fromStdString(path.string())) +
                        u("\n\nПерезаписати?"),
                    self);
            });
        };
    }
    WaitOptions options;
    options.wait_message = u("Генеруємо XML");
    // The QPointer turns null when the dialog is destroyed, so a late result is dropped. The cast
    // must name the exact type that the worker puts into the std::any, here bool; another type
    // would throw. False is reported as a cancelled run, not as an error.
    options.on_success = [self = QPointer<Generate104Dialog>(this), output_text](std::any written) {
        if (!self) return;
        if (std::any_cast<bool>(written)) self->log_->log_success(u("Генерація XML-файлу успішна!!!Шлях: ") + output_text);
        else self->log_->log_warn(u("Генерація XML-файлу відмінена!!!"));
    };
    // The lambda owns copies of all its inputs, so it depends neither on the locals of generate()
    // nor on the widgets.
    log_->run_with_wait(
        [input = path_of(input), output, model = words[0].toStdString(), version = words[1].toStdString(),
         confirm]() -> std::any { return kvx::import_excel(input, output, model, version, confirm); },
        std::move(options));
}

// Sets closed_ before calling the manager, so a close event or a second click arriving from then
// on cannot start the closing again.
void Generate104Dialog::close_dialog() {
    if (closed_) return;
    closed_ = true;
    ModalWindowManager::close(this);
}

// The first close request is refused and sent through close_dialog(), so that the modal window
// manager takes part in the closing. Once closed_ is set, the event goes to QWidget as usual.
void Generate104Dialog::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        event->ignore();
        close_dialog();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace kvx::gui
