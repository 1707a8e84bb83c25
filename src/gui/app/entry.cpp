#include "app/entry.hpp"

#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "theme/icons.hpp"
#include "widgets/app_message_box.hpp"
#include "widgets/language.hpp"

#include <kvx/core/app_settings.hpp>
#include <kvx/core/constants.hpp>
#include <kvx/core/paths.hpp>
#include <kvx/core/translate.hpp>
#include <kvx/device/device_backup_service.hpp>

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <iostream>

#ifdef Q_OS_LINUX
#include <fstream>
#include <unistd.h>
#endif

namespace kvx::gui {

namespace {

std::vector<MonitorRect> monitors() {
    std::vector<MonitorRect> out;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        out.push_back({g.x(), g.y(), g.width(), g.height()});
    }
    return out;
}

// Milliseconds since the process started (Linux), else since the application object.
double ms_since_process_start() {
#ifdef Q_OS_LINUX
    std::ifstream stat("/proc/self/stat");
    std::string field;
    for (int i = 0; i < 22 && stat >> field; ++i) {
    }
    const double start_ticks = std::atof(field.c_str());
    std::ifstream uptime_file("/proc/uptime");
    double uptime = 0;
    uptime_file >> uptime;
    return (uptime - start_ticks / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0;
#else
    return -1;
#endif
}

}  // namespace

bool shutdown_application(MainFrame& frame) {
    if (!frame.confirm_continue()) return false;
    frame.update_settings_from_app();
    try {
        frame.settings().save(std::string(FILE_CONFIG));
    } catch (const std::exception& e) {
        // Say so, but never keep the user from leaving the program.
        std::cerr << e.what() << '\n';
        AppMessageBox::showerror(QStringLiteral("Error"), QString::fromUtf8(e.what()), &frame);
    }
    frame.master->destroy_window();
    return true;
}

int run_application(bool admin_mode) {
    // 1-4: the top-level window, hidden while it is built.
    auto* master = new AppWindow;
    master->hide();
    const QString icon_path = resource_file("icons/logo.ico");
    master->setWindowTitle(QStringLiteral("VELT Korvex Tool ver. ") + QString::fromUtf8(VER_APP.data(), VER_APP.size()));
    master->setWindowIcon(QIcon(icon_path));
    QApplication::setWindowIcon(QIcon(icon_path));
    master->setMinimumSize(1300, 850);

    // 5-7: settings, language, geometry.
    AppSettings settings = AppSettings::load(std::string(FILE_CONFIG), monitors());
    apply_language(settings.language);
    // Device backups older than their storage period go, wherever they are kept; a folder that cannot be removed is only reported.
    for (const auto& root : DeviceBackupService::roots())
        for (const auto& error : DeviceBackupService(root).prune_old_backups(settings.backup_device_days).errors)
            std::fprintf(stderr, "%s\n", error.c_str());
    const WindowGeometry geometry = settings.window_geometry();
    master->resize(geometry.width, geometry.height);
    master->move(geometry.left, geometry.top);

    // 8-10: the main frame and the shutdown operation on the close box.
    MainFrame* frame = nullptr;
    auto shutdown = [&frame] {
        if (frame && shutdown_application(*frame)) QApplication::quit();
    };
    frame = new MainFrame(master, settings, shutdown, admin_mode);
    frame->icon_path = icon_path;
    master->on_close_request = shutdown;

    // 11: show and run.
    master->show();
    if (qEnvironmentVariableIsSet("VELT_KVX_EXIT_AFTER_SHOW")) {
        QTimer::singleShot(0, master, [] {
            std::printf("window shown after %.0f ms\n", ms_since_process_start());
            std::fflush(stdout);
            QApplication::quit();
        });
    }
    const int rc = QApplication::exec();
    delete master;
    return rc;
}

}  // namespace kvx::gui
