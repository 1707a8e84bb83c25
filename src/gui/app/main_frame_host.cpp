// The main window as the engine's host. Plug-ins and device operations call it
// from worker threads as well; every call runs on the GUI thread and the caller
// waits for it, so a question returns the user's answer to the worker.
#include "app/main_frame.hpp"

#include "widgets/app_message_box.hpp"
#include "widgets/gui_thread.hpp"
#include "widgets/ip_combo_box.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/status_bar.hpp"

#include <kvx/device/device_backup_service.hpp>
#include <kvx/core/constants.hpp>

#include <QFileDialog>
#include <QUrl>

#include <iostream>

namespace kvx::gui {

namespace {

// A string_view need not end in a zero byte, so the length goes along with the pointer; the bytes
// are read as UTF-8.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// "Name (*.a *.b);;All files (*.*)" for Qt's file dialogs.
QString filter_text(const kvx::FileFilters& filters) {
    // The ";;" stands only between parts: a single filter gets none, and an empty list gives an
    // empty text.
    QStringList parts;
    for (const auto& f : filters) parts << q(f.name) + QStringLiteral(" (") + q(f.pattern) + QLatin1Char(')');
    return parts.join(QStringLiteral(";;"));
}

}  // namespace

// An entry point for any thread: the text is converted on the calling thread, then the log widget
// is touched only inside call_on_gui.
void MainFrame::log(kvx::LogLevel level, std::string_view message) {
    const QString text = q(message);
    // Capturing by reference holds only because the call waits; if it returned early, text would
    // be gone before the lambda ran.
    call_on_gui([&] {
        switch (level) {
        case kvx::LogLevel::success: log_frame->log_success(text); break;
        case kvx::LogLevel::warning: log_frame->log_warn(text); break;
        case kvx::LogLevel::error: log_frame->log_error(text); break;
        case kvx::LogLevel::info: log_frame->log_info(text); break;
        }
    });
}

void MainFrame::show_message(kvx::MessageKind kind, std::string_view title, std::string_view text) {
    const QString t = q(title), m = q(text);
    call_on_gui([&] {
        // Each box gets the frame as its parent, and the worker that asked stays blocked until the
        // user closes it.
        switch (kind) {
        case kvx::MessageKind::warning: AppMessageBox::showwarning(t, m, this); break;
        case kvx::MessageKind::error: AppMessageBox::showerror(t, m, this); break;
        case kvx::MessageKind::info: AppMessageBox::showinfo(t, m, this); break;
        }
    });
}

bool MainFrame::ask_yes_no(std::string_view title, std::string_view text) {
    const QString t = q(title), m = q(text);
    return call_on_gui([&] { return AppMessageBox::askyesno(t, m, this); });
}

kvx::Answer MainFrame::ask_yes_no_cancel(std::string_view title, std::string_view text) {
    const QString t = q(title), m = q(text);
    return call_on_gui([&] {
        const auto answer = AppMessageBox::askyesnocancel(t, m, this);
        // Three outcomes come back in an optional. Empty means cancel and must be tested before
        // the value is read, because an answer that holds false means no, not cancel.
        if (!answer) return kvx::Answer::cancel;
        return *answer ? kvx::Answer::yes : kvx::Answer::no;
    });
}

std::optional<std::filesystem::path> MainFrame::ask_open_file(const kvx::FileDialogRequest& request) {
    // The return type is spelled out because the lambda returns both nullopt and a path, from
    // which no common type can be deduced.
    return call_on_gui([&]() -> std::optional<std::filesystem::path> {
        // A file path as the start opens its folder with that file chosen.
        QFileDialog dialog(this, q(request.title), q(request.initial_name), filter_text(request.filetypes));
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Device backups are one click away, wherever they are kept (beside
        // the program, or in the per-user data folder of an installed program).
        QList<QUrl> places = dialog.sidebarUrls();
        // A root whose backup folder does not exist yet adds no place to the sidebar. The
        // error_code form of is_directory answers false instead of throwing, so an unreachable
        // drive cannot stop the dialog from opening.
        for (const auto& root : DeviceBackupService::roots()) {
            const auto folder = DeviceBackupService::backup_dir(root);
            std::error_code ec;
            if (std::filesystem::is_directory(folder, ec)) places << QUrl::fromLocalFile(q(folder.string()));
        }
        // sidebarUrls() returned a copy, so the longer list takes effect only once it is set back.
        dialog.setSidebarUrls(places);
        // Cancelling gives nullopt, which callers must tell apart from a path.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().first().toStdString());
    });
}

std::optional<std::filesystem::path> MainFrame::ask_save_file(const kvx::FileDialogRequest& request) {
    return call_on_gui([&]() -> std::optional<std::filesystem::path> {
        QFileDialog dialog(this, q(request.title), q(request.initial_name), filter_text(request.filetypes));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The dialog adds this suffix to a typed name that has none. One leading dot is dropped,
        // so ".xml" and "xml" both give "xml"; an empty extension leaves names as typed.
        if (!request.default_extension.empty()) {
            QString suffix = q(request.default_extension);
            if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
            dialog.setDefaultSuffix(suffix);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().first().toStdString());
    });
}

void MainFrame::set_status(std::string_view text, kvx::StatusColor color) {
    const QString t = q(text);
    call_on_gui([&] {
        // Colours other than error and success fall through to black.
        statusbar->set(t, color == kvx::StatusColor::error     ? QStringLiteral("red")
                          : color == kvx::StatusColor::success ? QStringLiteral("green")
                                                               : QStringLiteral("black"));
    });
}

std::string MainFrame::address_text() const {
    // ip_widget stays null until the toolbar is created, and until then the address is empty.
    return call_on_gui([&] { return ip_widget ? ip_widget->currentText().toStdString() : std::string(); });
}

void MainFrame::save_settings() {
    call_on_gui([&] {
        // A failed save ends here as a log line; the caller gets no sign of it, and the settings
        // in memory keep their values.
        try {
            app_settings.save(std::string(FILE_CONFIG));
        } catch (const std::exception& e) {
            log_frame->log_error(QString::fromUtf8(e.what()));
        }
    });
}

}  // namespace kvx::gui
