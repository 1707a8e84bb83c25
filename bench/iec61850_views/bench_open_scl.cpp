// Timing of File > Open of a large SCL file in the main window: the file read,
// parsed and checked, the protocol chosen and the default page (device info)
// built and painted, as ConfigActionsController::load_from_path does it for
// the open dialog, a recent file or a dropped file. Compare with
// `velt-kvx-cli scl info FILE` on the same file (target: at most 1.5 times).
// Wall and processor times; runs on the offscreen platform.
// Usage: bench_open_scl FILE [rounds]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QApplication>

#include <kvx/core/app_settings.hpp>

#include "actions/config_actions_controller.hpp"
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "view_timing.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_open_scl FILE [rounds]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VELT_KVX_RESOURCES")) qputenv("VELT_KVX_RESOURCES", KVX_SOURCE_DIR "/resources");
    QApplication app(argc, argv);
    const std::filesystem::path file = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    kvx::AppSettings settings;
    kvx::gui::AppWindow master;
    master.resize(1400, 900);
    auto* frame = new kvx::gui::MainFrame(&master, settings, [] {}, false);
    master.show();
    QApplication::processEvents();

    kvx::bench::Timings open;
    for (int r = 0; r < rounds; ++r) {
        open.time([&] {
            kvx::gui::ConfigActionsController::load_from_path(*frame, file);
            master.repaint();
            QApplication::processEvents();
        });
        if (!frame->document()) {
            std::fprintf(stderr, "the file did not load\n");
            return 1;
        }
    }
    open.report("File > Open, default page painted");
    return 0;
}
