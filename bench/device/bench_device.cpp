// Timing of the device operations against the simulator on loopback: a 5 MB
// download and upload (each a whole operation: probe, connect, login, transfer,
// QUIT) and a device check (probe, listing with version, protocol decision).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "kvx/device/device_inspection.hpp"
#include "test_support.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median_ms, min_ms, max_ms, cpu_ms;
};

// CPU time (user + system) of this process and of the simulator, in ms. On a
// machine shared with other work the wall times grow; the CPU time does not.
double cpu_ms(pid_t simulator) {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    double ms = (self.ru_utime.tv_sec + self.ru_stime.tv_sec) * 1e3 + (self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e3;
    std::ifstream stat("/proc/" + std::to_string(simulator) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stol(field);
    return ms + ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Figures measure(int runs, pid_t simulator, const std::function<void()>& operation) {
    std::vector<double> ms;
    const double cpu_start = cpu_ms(simulator);
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        operation();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double cpu = (cpu_ms(simulator) - cpu_start) / runs;
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back(), cpu};
}

void report(const char* name, const Figures& f, double limit_ms) {
    std::printf("%-34s wall median %7.1f ms (min %7.1f, max %7.1f)  cpu %6.1f ms/op  limit %4.0f ms  %s\n", name,
                f.median_ms, f.min_ms, f.max_ms, f.cpu_ms, limit_ms, f.median_ms < limit_ms ? "ok" : "SLOW");
}

}  // namespace

int main() {
    using namespace kvx;
    using namespace kvx::test;
    constexpr std::size_t SIZE = 5u << 20;
    std::string payload(SIZE, '\0');
    std::mt19937 random(42);
    for (auto& c : payload) c = static_cast<char>(random());

    TempDir root("bench");
    root.write("0E0D0200.104", payload);
    root.write("INIT.CID", "<SCL/>");
    Simulator sim(root.path());
    FtpOptions options;  // the program's defaults
    auto device = sim.client(options);
    const int runs = 9;

    report("download 5 MB (whole operation)", measure(runs, sim.process->pid(), [&] {
               if (device.download_buf_file("../0E0D0200.104").size() != SIZE) throw std::runtime_error("short");
           }),
           300);
    report("upload 5 MB (whole operation)", measure(runs, sim.process->pid(), [&] { device.upload_buf_file("../UP.BIN", payload); }), 300);
    if (root.read("UP.BIN") != payload) throw std::runtime_error("upload differs");
    report("device check (probe, list, decide)", measure(runs, sim.process->pid(), [&] {
               if (!device.is_ftp_available()) throw std::runtime_error("closed");
               (void)inspect_device(device);
           }),
           100);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("load average %.1f %.1f %.1f on %ld cores\n", load[0], load[1], load[2], sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}
