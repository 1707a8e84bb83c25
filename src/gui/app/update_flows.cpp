/*
 * Checks for program updates and installs them, with the slow work on worker threads and the
 * results handled on the GUI thread. off_gui() is the bridge for both. The automatic check only
 * writes to the log. The manual one runs from on_check_updates() through the user's answer to
 * install(), which starts the updater and ends the program. busy_ is set for that whole path and
 * must be cleared wherever it ends, or later manual checks would do nothing.
 */
#include "app/update_flows.hpp"

#include <QApplication>
#include <QProcess>
#include <QStringList>

#include <kvx/core/constants.hpp>
#include <kvx/core/paths.hpp>
#include <kvx/update/update_error.hpp>
#include <kvx/update/update_status.hpp>

#include <thread>

#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/gui_thread.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {
namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

/// The updater as a process of its own that outlives the program.
void start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    // Arguments go as a list, so a path with spaces remains one argument without quoting.
    QStringList list;
    for (const std::string& a : args) list << text(a);
    // A failed start becomes an exception so that install() reports it and does not end the
    // program.
    if (!QProcess::startDetached(QString::fromStdString(program.string()), list))
        throw UpdateError(UpdateErrorKind::Check, "Cannot start " + program.string());
}

// Both lines end in a newline, so one more newline from the caller makes a blank line.
QString version_lines(const UpdateCheck& check) {
    return qtr("Current version") + QStringLiteral(": ") + text(check.local.version) + QLatin1Char('\n') +
           qtr("Server version") + QStringLiteral(": ") + text(check.remote.version) + QLatin1Char('\n');
}

}  // namespace

// Only hooks left empty get a default, so a caller can replace the launch, the program folder or
// the program's end one at a time. The frame owns this object as its QObject parent.
UpdateFlows::UpdateFlows(MainFrame& app, UpdateEnvironment env)
    : QObject(&app), environment(std::move(env)), app_(app), link_(std::make_shared<GuiLink>(this)) {
    if (!environment.launch) environment.launch = &start_detached;
    if (!environment.app_dir) environment.app_dir = [] { return kvx::get_app_dir(); };
    if (!environment.end_program) environment.end_program = [this] {
        app_.master->destroy_window();
        QApplication::quit();
    };
}

// Workers are detached and may finish after this object is gone; detaching the link cuts their way
// back to it.
UpdateFlows::~UpdateFlows() { link_->detach(); }

// Runs work on a thread of its own, then done on the GUI thread with the exception, or null on
// success. work must not touch widgets.
void UpdateFlows::off_gui(std::function<void()> work, std::function<void(std::exception_ptr)> done) {
    // The thread holds its own share of the link and not this, so the link still exists when a
    // late worker posts.
    std::thread([work = std::move(work), done = std::move(done), link = link_]() mutable {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            // An exception that left the thread function would terminate the program, so it is
            // stored and carried over to done.
            error = std::current_exception();
        }
        link->post([done = std::move(done), error] { done(error); });
    }).detach();
}

void UpdateFlows::check_update_status() {
    const UpdateStatus status = take_update_status(environment.app_dir());
    // Without a readable status nothing is logged. A failed installation also gets a hint on how
    // to try again.
    switch (status.kind) {
        case UpdateStatusKind::None:
        case UpdateStatusKind::Unreadable:
            return;
        case UpdateStatusKind::Installed:
            app_.log_frame->log_success(qtr("Program successfully updated to version") + QLatin1Char(' ') +
                                        text(status.version));
            return;
        case UpdateStatusKind::Failed:
            app_.log_frame->log_error(qtr("Failed to install update") + QStringLiteral(": ") + text(status.error));
            app_.log_frame->log_info(qtr("For another attempt open Service → Check updates"));
            return;
    }
}

void UpdateFlows::start_auto_update_check() {
    // Both lambdas share this result: the worker fills it, and done reads it afterwards. A local
    // variable would be gone by then.
    auto check = std::make_shared<UpdateCheck>();
    // The options are taken before the thread starts, so the worker uses a copy and no member of
    // this object.
    const UpdateServiceOptions options = environment.options();
    off_gui([check, options] { *check = UpdateService(options).check_update(); },
            [this, check](std::exception_ptr error) {
                if (!error) return _handle_auto_update_result(*check);
                // A stored exception can be sorted by type only by throwing it again.
                try {
                    std::rethrow_exception(error);
                } catch (const UpdateError& e) {
                    // An unreachable server is no news at start.
                    if (e.kind() == UpdateErrorKind::Network) return;
                    app_.log_frame->log_warn(qtr("Automatic update check failed") + QStringLiteral(": ") +
                                             QString::fromUtf8(e.what()));
                } catch (const std::exception& e) {
                    app_.log_frame->log_warn(qtr("Automatic update check failed") + QStringLiteral(": ") +
                                             QString::fromUtf8(e.what()));
                }
            });
}

void UpdateFlows::_handle_auto_update_result(const UpdateCheck& check) {
    // An up-to-date program gets no message at start; only the manual check reports that case.
    if (!check.available) return;
    app_.log_frame->log_warn(qtr("Automatic update available") + QStringLiteral(": ") + text(check.local.version) +
                             QStringLiteral(" → ") + text(check.remote.version));
    if (!check.remote.notes.empty())
        app_.log_frame->log_info(qtr("Update description") + QStringLiteral(": ") + text(check.remote.notes));
    app_.log_frame->log_info(qtr("Menu: Service → Check updates"));
}

void UpdateFlows::on_check_updates() {
    // One manual check at a time: a second click while the server is asked does nothing.
    if (busy_) return;
    // Stays set while the question is open and the updater is being prepared, not just during the
    // server request.
    busy_ = true;
    app_.log_frame->log_info(qtr("Checking updates..."));
    app_.log_frame->start_wait();
    auto check = std::make_shared<UpdateCheck>();
    const UpdateServiceOptions options = environment.options();
    off_gui([check, options] { *check = UpdateService(options).check_update(); },
            [this, check](std::exception_ptr error) {
                // The wait display ends before the outcome is looked at, so success and failure
                // both stop it.
                app_.log_frame->stop_wait();
                if (error) {
                    busy_ = false;
                    return report_failure(error);
                }
                ask_and_install(*check);
            });
}

void UpdateFlows::ask_and_install(const UpdateCheck& check) {
    LogFrame& log = *app_.log_frame;
    log.log_info(qtr("Current version") + QStringLiteral(": ") + text(check.local.version) + QStringLiteral(", ") +
                 qtr("Server version") + QStringLiteral(": ") + text(check.remote.version));
    QString question;
    // Both cases lead to a question. With local 1.0 and server 1.1 marked available, it offers the
    // update; with the same version on both sides, it offers to reinstall.
    if (check.available) {
        log.log_warn(qtr("Update available to version") + QLatin1Char(' ') + text(check.remote.version));
        question = qtr("New VELT KVX version is available") + QStringLiteral(".\n\n") + version_lines(check) +
                   QLatin1Char('\n');
    } else {
        log.log_info(qtr("Server version matches current version") + QStringLiteral(": ") + text(check.local.version));
        question = qtr("Same version is available on server") + QStringLiteral(".\n\n") + version_lines(check) +
                   QLatin1Char('\n') + qtr("Reinstall current version?") + QStringLiteral("\n\n");
    }
    if (!check.remote.notes.empty())
        question += qtr("Changes") + QStringLiteral(":\n") + text(check.remote.notes) + QStringLiteral("\n\n");
    // The update question comes after the change notes, whereas the reinstall question was already
    // added before them.
    if (check.available) question += qtr("Install update now?");
    const QString title = qtr("Automatic update available") + QLatin1Char(' ') + text(check.remote.version);
    // Trimming removes the blank lines that the reinstall text leaves at its end when there are no
    // notes.
    if (!AppMessageBox::askyesno(title, question.trimmed(), &app_)) {
        log.log_info(qtr("User cancelled update installation"));
        // Refusal ends the manual path here, so the next check is allowed again.
        busy_ = false;
        return;
    }
    install(check.remote);
}

void UpdateFlows::install(const UpdateManifest& manifest) {
    app_.log_frame->log_info(qtr("Checking updater.exe..."));
    app_.log_frame->start_wait();
    // Options, manifest and folder are copied into the lambdas because the caller's check result
    // may be gone before they run.
    const UpdateServiceOptions options = environment.options();
    const std::filesystem::path app_dir = environment.app_dir();
    off_gui([options, manifest, app_dir] { UpdateService(options).ensure_updater(manifest, app_dir); },
            [this, options, manifest, app_dir](std::exception_ptr error) {
                app_.log_frame->stop_wait();
                // Cleared before the launch is tried, so after a failure the user can check again.
                busy_ = false;
                try {
                    // Rethrowing inside this try sends a failed preparation and a failed start to
                    // the same handler.
                    if (error) std::rethrow_exception(error);
                    app_.log_frame->log_info(qtr("Starting updater for version") + QLatin1Char(' ') +
                                             text(manifest.version));
                    UpdateService(options).start_updater(app_dir, EXE_APP, QApplication::applicationPid(),
                                                         environment.launch);
                } catch (...) {
                    return report_failure(std::current_exception());
                }
                // Reached only when the updater has started; a failure returns above and the
                // program keeps running.
                environment.end_program();
            });
}

// Expects a real exception, as rethrowing a null pointer is undefined. An unreachable server
// counts as a warning, other failures as errors.
void UpdateFlows::report_failure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const UpdateError& e) {
        if (e.kind() == UpdateErrorKind::Network)
            app_.log_frame->log_warn(qtr("Update server is unavailable") + QStringLiteral(": ") +
                                     QString::fromUtf8(e.what()));
        else
            app_.log_frame->log_error(qtr("Update check error") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        app_.log_frame->log_error(qtr("Update check error") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace kvx::gui
