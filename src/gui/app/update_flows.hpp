#pragma once
// The main window's three flows over the update service: the report of the last
// installation at start, the automatic check shortly after start (it only writes
// to the log) and the manual check of Service, "Check for updates", which can
// download the updater and hand the program over to it.
//
// Network work runs on a worker thread; log lines, questions and the hand-over
// happen on the GUI thread.
#include <QObject>

#include <kvx/update/update_service.hpp>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

namespace kvx {
struct UpdateCheck;
}

namespace kvx::gui {

class GuiLink;
class MainFrame;

/// What the flows reach outside the program; tests replace each part.
struct UpdateEnvironment {
    std::function<UpdateServiceOptions()> options = &default_update_options;
    /// Starts the updater without waiting (by default a detached process).
    UpdaterLauncher launch;
    std::function<std::filesystem::path()> app_dir;
    /// Ends the program at once, without the unsaved-changes question or a settings write.
    std::function<void()> end_program;
};

class UpdateFlows : public QObject {
    Q_OBJECT
public:
    UpdateFlows(MainFrame& app, UpdateEnvironment environment = {});
    ~UpdateFlows() override;

    /// Reports "update_status.json" of the program folder once and removes it and the updater.
    void check_update_status();
    /// Checks on a worker thread; only an available update (or a failure other than
    /// an unreachable server) reaches the log.
    void start_auto_update_check();
    /// The manual check with its question and, on Yes, the installation.
    void on_check_updates();

    UpdateEnvironment environment;

private:
    /// Runs `work` on a worker thread; `done` gets its error (null on success) on the GUI thread.
    void off_gui(std::function<void()> work, std::function<void(std::exception_ptr)> done);
    void _handle_auto_update_result(const UpdateCheck& check);
    void ask_and_install(const UpdateCheck& check);
    void install(const UpdateManifest& manifest);
    /// The log line of a failed step of the manual flow.
    void report_failure(std::exception_ptr error);

    MainFrame& app_;
    std::shared_ptr<GuiLink> link_;
    bool busy_ = false;
};

}  // namespace kvx::gui
