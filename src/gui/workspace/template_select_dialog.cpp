/*
 * Lets the user pick a protocol and one of its device templates and returns the pair. run() opens
 * the dialog through the modal window manager and waits in a local event loop; picking a protocol
 * saves it and refills the list, and OK copies the template of the current row. Rows of list_
 * match templates_ by index, except for the placeholder row shown when there are no templates. The
 * two public optionals carry the result to run().
 */
#include "workspace/template_select_dialog.hpp"

#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <kvx/core/config_file_rules.hpp>
#include <kvx/protocols/base_protocol.hpp>

#include "actions/shell_host.hpp"
#include "theme/theme.hpp"
#include "widgets/fonts.hpp"
#include "widgets/modal_window_manager.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {

namespace {

// A missing key or a value that is not a string gives an empty text instead of an exception.
std::string item_text(const kvx::TemplateItem& item, const char* key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

TemplateSelectDialog::TemplateSelectDialog(QWidget* main_window, ShellHost& app, kvx::ProtocolChoices protocol_choices)
    : QDialog(main_window), app_(app),
      choices_(protocol_choices.empty() ? kvx::ProtocolRegistry::template_choices() : std::move(protocol_choices)) {
    setWindowTitle(qtr("Make new configuration"));
    if (main_window && !main_window->window()->windowIcon().isNull()) setWindowIcon(main_window->window()->windowIcon());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(qtr("Protocol") + ":", this));
    protocol_box_ = new QComboBox(this);
    for (const auto& [id, title] : choices_) protocol_box_->addItem(QString::fromStdString(title));
    layout->addWidget(protocol_box_);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(qtr("Choose template device") + ":", this));

    list_ = new QListWidget(this);
    list_->setFont(mono_font(10));
    // Hovering needs move events without a pressed button.
    list_->setMouseTracking(true);
    // Mouse events arrive at the list's viewport and key presses at the list itself, so both are
    // filtered.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int row_height = QFontMetrics(list_->font()).height() + 4;
    // With a font height of 16 a row counts as 20, so twelve rows take 240 plus the frame at top
    // and bottom.
    list_->setMinimumHeight(12 * row_height + 2 * list_->frameWidth());
    list_->setMinimumWidth(QFontMetrics(list_->font()).horizontalAdvance(QString(46, QLatin1Char('M'))));
    layout->addWidget(list_, 1);  // the list takes the dialog's spare height

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 10, 0, 0);
    buttons->setSpacing(5);
    auto* ok = new QPushButton(qtr("OK"), this);
    auto* cancel = new QPushButton(qtr("Cancel"), this);
    set_style_name(ok, "Primary.TButton");
    buttons->addWidget(ok, 1);
    buttons->addWidget(cancel, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &TemplateSelectDialog::on_ok);
    connect(cancel, &QPushButton::clicked, this, &TemplateSelectDialog::on_cancel);
    connect(list_, &QListWidget::itemDoubleClicked, this, &TemplateSelectDialog::on_ok);
    // activated comes from user choices only, not from setCurrentIndex(), so the preselection
    // below calls the slot itself.
    connect(protocol_box_, &QComboBox::activated, this, &TemplateSelectDialog::on_protocol_selected);
    // hover_row() starts it for a new row and clear_hover() stops it, so it fires only for the row
    // last hovered.
    hover_timer_.setSingleShot(true);
    hover_timer_.setInterval(kHoverSelectMs);
    connect(&hover_timer_, &QTimer::timeout, this, [this] {
        if (hover_index_ < 0 || hover_index_ >= list_->count()) return;
        list_->setCurrentRow(hover_index_);
        list_->scrollToItem(list_->item(hover_index_));
    });

    // Stays 0, the first choice, when the remembered protocol is not offered.
    int preselect = 0;
    for (size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].first == app_.host().settings().last_template_protocol_id) preselect = static_cast<int>(i);
    // Without choices selected_protocol_id stays absent, and on_ok() then only warns.
    if (!choices_.empty()) {
        protocol_box_->setCurrentIndex(preselect);
        // This already saves the settings and loads the templates, so a loading error is reported
        // before the dialog is shown.
        on_protocol_selected(preselect);
    }

    adjustSize();
    // A size hint of 400 x 350 gives a fixed size of 495 x 400.
    setFixedSize(sizeHint() + QSize(95, 50));
    if (main_window) {
        const QWidget* top = main_window->window();
        move(top->geometry().left() + 100, top->geometry().top() + 110);
    }
    list_->setFocus();
    schedule_titlebar_theme(this, {10, 80, 200, 500});
}

std::optional<std::pair<std::string, kvx::TemplateItem>> TemplateSelectDialog::run(
    QWidget* main_window, ShellHost& app, kvx::ProtocolChoices protocol_choices) {
    auto* dialog = new TemplateSelectDialog(main_window, app, std::move(protocol_choices));
    std::optional<std::pair<std::string, kvx::TemplateItem>> choice;
    QEventLoop loop;
    // The result is copied out before close() queues the dialog for deletion. Capturing the locals
    // by reference works because loop.exec() keeps run() from returning until quit().
    connect(dialog, &QDialog::finished, &loop, [&] {
        if (dialog->selected_protocol_id && dialog->selected_template)
            choice.emplace(*dialog->selected_protocol_id, *dialog->selected_template);
        ModalWindowManager::close(dialog);
        loop.quit();
    });
    // open() does not block; the loop below does the waiting.
    ModalWindowManager::open(dialog, main_window, dialog->list_);
    loop.exec();
    return choice;
}

void TemplateSelectDialog::on_protocol_selected(int index) {
    if (index < 0 || index >= static_cast<int>(choices_.size())) return;
    const std::string& id = choices_[static_cast<size_t>(index)].first;
    // Remembered even when the dialog is cancelled later, since reject() clears only the results.
    app_.host().settings().last_template_protocol_id = id;
    app_.host().save_settings();
    // Must be set before fill_list(), which dereferences it.
    selected_protocol_id = id;
    fill_list();
}

void TemplateSelectDialog::fill_list() {
    // Comes before the list is emptied, while hover_index_ still names one of its rows, and stops
    // a pending selection from hitting the new rows.
    clear_hover();
    list_->clear();
    templates_.clear();
    // Declared outside the try block because the rows below still need it for describe_template().
    std::unique_ptr<kvx::BaseProtocol> plugin;
    try {
        plugin = kvx::ProtocolRegistry::create(*selected_protocol_id, app_.host());
        templates_ = plugin->get_templates();
    } catch (const std::exception& e) {
        app_.host().show_message(kvx::MessageKind::error, kvx::tr("Error"),
                                 kvx::tr("Failed to load templates") + ": " + e.what());
        // templates_ was emptied above, so after a failed load the list stays blank and on_ok()
        // refuses.
        return;
    }
    if (templates_.empty()) {
        // A real row with no template behind it; on_ok() tells it apart by the empty templates_.
        list_->addItem(qtr("No device templates available"));
        return;
    }
    for (const kvx::TemplateItem& item : templates_) {
        const std::string line = kvx::format_template_line(item_text(item, "model"), item_text(item, "fwDevice"),
                                                           plugin->describe_template(item));
        list_->addItem(QString::fromStdString(line));
    }
    list_->setCurrentRow(0);
}

void TemplateSelectDialog::on_ok() {
    if (!selected_protocol_id) {
        app_.host().show_message(kvx::MessageKind::warning, kvx::tr("Warning"), kvx::tr("Protocol"));
        return;
    }
    const int row = list_->currentRow();
    // currentRow() is -1 when no row is current.
    if (templates_.empty() || row < 0 || row >= static_cast<int>(templates_.size())) {
        app_.host().show_message(kvx::MessageKind::warning, kvx::tr("Warning"), kvx::tr("Choose template device"));
        return;
    }
    selected_template = templates_[static_cast<size_t>(row)];
    accept();
}

void TemplateSelectDialog::on_cancel() { reject(); }

void TemplateSelectDialog::reject() {
    // Both are cleared before QDialog::reject(), which emits finished, where run() reads them. The
    // protocol is set by the preselection alone, so it would otherwise survive a cancel.
    selected_protocol_id.reset();
    selected_template.reset();
    QDialog::reject();
}

void TemplateSelectDialog::hover_row(int row) {
    // Moves within one row do not restart the timer, so a slightly moving pointer still selects
    // it.
    if (row == hover_index_) return;
    clear_hover();
    // indexAt() gives row -1 where there is no item, for example below the last row; the old
    // highlight is gone by then.
    if (row < 0) return;
    hover_index_ = row;
    list_->item(row)->setBackground(theme_color("button_hover"));
    hover_timer_.start();
}

void TemplateSelectDialog::clear_hover() {
    hover_timer_.stop();
    if (hover_index_ >= 0 && hover_index_ < list_->count()) {
        list_->item(hover_index_)->setBackground(theme_color("panel"));
        list_->item(hover_index_)->setForeground(theme_color("text"));
    }
    // Coming back to the same row now counts as a new hover and starts the full delay again.
    hover_index_ = -1;
}

bool TemplateSelectDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            hover_row(list_->indexAt(move->position().toPoint()).row());
        } else if (event->type() == QEvent::Leave) {
            clear_hover();
        }
    } else if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            on_ok();
            // Consumed here, since QDialog would otherwise press its default button for the same
            // key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kvx::gui
