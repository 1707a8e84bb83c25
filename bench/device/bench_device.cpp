// Timing of the device operations against the simulator on loopback: a 5 MB
// download and upload (each a whole operation: probe, connect, login, transfer,
// QUIT) and a device check (probe, listing with version, protocol decision).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include "kvx/device/device_inspection.hpp"
#include "test_support.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median_ms, min_ms, max_ms;
};

Figures measure(int runs, const std::function<void()>& operation) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        operation();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void report(const char* name, const Figures& f, double limit_ms) {
    std::printf("%-34s median %8.1f ms   min %8.1f   max %8.1f   limit %6.0f ms  %s\n", name, f.median_ms, f.min_ms,
                f.max_ms, limit_ms, f.median_ms < limit_ms ? "ok" : "SLOW");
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

    report("download 5 MB (whole operation)", measure(runs, [&] {
               if (device.download_buf_file("../0E0D0200.104").size() != SIZE) throw std::runtime_error("short");
           }),
           300);
    report("upload 5 MB (whole operation)", measure(runs, [&] { device.upload_buf_file("../UP.BIN", payload); }), 300);
    if (root.read("UP.BIN") != payload) throw std::runtime_error("upload differs");
    report("device check (probe, list, decide)", measure(runs, [&] {
               if (!device.is_ftp_available()) throw std::runtime_error("closed");
               (void)inspect_device(device);
           }),
           100);
    return 0;
}
