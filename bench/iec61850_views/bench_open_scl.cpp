// Timing of File > Open of a large SCL file in the main window: the file read,
// parsed and checked, the protocol chosen and the default page (device info)
// built and painted, as ConfigActionsController::load_from_path does it for
// the open dialog, a recent file or a dropped file. Compare with
// `velt-kvx-cli scl info FILE` on the same file (target: at most 1.5 times).
// Wall and processor times; runs on the offscreen platform.
// Usage: bench_open_scl FILE [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <QApplication>

#include <kvx/core/app_settings.hpp>

#include "actions/config_actions_controller.hpp"
#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "cpu_time.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-36s median %8.1f ms  min %8.1f ms  max %8.1f ms\n", what, times[times.size() / 2], times.front(),
                times.back());
}

}  // namespace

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

    std::vector<double> wall, cpu;
    for (int r = 0; r < rounds; ++r) {
        const double c0 = kvx::bench::cpu_seconds();
        const auto t0 = Clock::now();
        kvx::gui::ConfigActionsController::load_from_path(*frame, file);
        master.repaint();
        QApplication::processEvents();
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu.push_back(1000 * (kvx::bench::cpu_seconds() - c0));
        if (!frame->document()) {
            std::fprintf(stderr, "the file did not load\n");
            return 1;
        }
    }
    report("File > Open, default page painted", wall);
    report("  processor time", cpu);
    return 0;
}
