// Timing of the IEC 104 document on a large configuration: a ".104" file with
// 20,000 signals is loaded from disk and saved back (target: under 100 ms per
// round), and its signal table is exported to Excel (target: under 1 s).
// Usage: bench_iec104 [signals] [rounds]
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kvx/core/atomic_file.hpp"
#include "kvx/iec104/excel_export.hpp"
#include "kvx/iec104/iec104_config.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Builds the configuration through add_entry and returns it serialized, so the timed loads read
// the same format that prepare_to_save writes.
std::string large_document(int signals) {
    auto cfg = kvx::Iec104Config::from_bytes(
        "<SCL><DEVICE><INFO model=\"VELT-F21\" fwDevice=\"2.3.1.0\"/><CONFIG>"
        "<APCI toutT0=\"30\" toutT1=\"15\" toutT2=\"10\" toutT3=\"30\" parK=\"12\" parW=\"8\"/></CONFIG>"
        "<SIGNAL/></DEVICE></SCL>");
    const char* kinds[] = {"b", "f", "c"};
    for (int i = 0; i < signals; ++i) {
        const std::string n = std::to_string(i);
        // For i = 10 the kind is "f" with a vDb of 0.5, kpAddr is 1024 with kpIndex 10, nIOA is
        // 1011, and the label is filled because 10 divides i. At i = 16 kpAddr moves on to 1025
        // and kpIndex restarts at 0, so the pair stays different for every signal.
        cfg.add_entry({{"descName", "Сигнал номер " + n + " (захист фідера)"}, {"kpAddr", std::to_string(1024 + i / 16)},
                       {"kpLen", "1"}, {"kpIndex", std::to_string(i % 16)}, {"nIOA", std::to_string(1001 + i)},
                       {"tGI", "1"}, {"tSpon", "30"}, {"vDb", i % 3 == 1 ? "0.5" : ""}, {"nGroup", std::to_string(i % 17)},
                       {"vType", kinds[i % 3]}, {"dataLabel", i % 10 ? "" : "коментар"}});
    }
    return cfg.prepare_to_save();
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Processor time of this process in ms: what the work costs on a machine that
// other jobs share.
double cpu_ms() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Takes the times by value, so sorting leaves the caller's vector in measuring order. The median
// is the element at size / 2: index 7 of 15, or the upper of the two middle values for an even
// count. There must be at least one time.
void report(const char* what, std::vector<double> times, double target_ms) {
    std::sort(times.begin(), times.end());
    std::printf("%-34s median %8.2f ms  min %8.2f ms  max %8.2f ms  (target < %.0f ms)\n", what, times[times.size() / 2],
                times.front(), times.back(), target_ms);
}

}  // namespace

int main(int argc, char** argv) {
    const int signals = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    const fs::path dir = fs::temp_directory_path() / "kvx-bench-iec104";
    fs::create_directories(dir);
    const fs::path in = dir / "large.104", out = dir / "saved.104", xlsx = dir / "large.xlsx";
    kvx::write_file_atomic(in, large_document(signals));
    std::printf("%d signals, %ju bytes, %d rounds\n", signals, static_cast<uintmax_t>(fs::file_size(in)), rounds);

    std::vector<double> load, save, write, both, excel, both_cpu, excel_cpu;
    for (int r = 0; r < rounds; ++r) {
        // Both clocks start before the load and are read again after the write, so the "load +
        // save" rows also contain the disk write.
        const double c0 = cpu_ms();
        auto t0 = Clock::now();
        const auto cfg = kvx::Iec104Config::from_file(in);
        load.push_back(ms_since(t0));
        auto t1 = Clock::now();
        const std::string bytes = cfg.prepare_to_save();
        save.push_back(ms_since(t1));
        auto t2 = Clock::now();
        kvx::write_file_atomic(out, bytes);
        write.push_back(ms_since(t2));
        both.push_back(ms_since(t0));
        both_cpu.push_back(cpu_ms() - c0);
        // Times of a load that lost or gained signals would mean nothing, so a wrong count ends
        // the run with exit code 1.
        if (cfg.do_elements.size() != static_cast<size_t>(signals)) return 1;
    }
    // Loaded once outside the timed loop, so the export rows hold only the work of export_excel.
    const auto cfg = kvx::Iec104Config::from_file(in);
    // Exports run a third as often as loads but at least three times: 15 rounds give 5 exports, 6
    // rounds give 3.
    for (int r = 0; r < std::max(3, rounds / 3); ++r) {
        const double c0 = cpu_ms();
        auto t0 = Clock::now();
        kvx::export_excel(xlsx, cfg);
        excel.push_back(ms_since(t0));
        excel_cpu.push_back(cpu_ms() - c0);
    }
    report("load (from_file)", load, 100);
    report("save (prepare_to_save)", save, 100);
    report("write to disk (atomic, fsync)", write, 100);
    report("load + save", both, 100);
    report("load + save, processor time", both_cpu, 100);
    report("export to XLSX", excel, 1000);
    report("export to XLSX, processor time", excel_cpu, 1000);
    fs::remove_all(dir);
    return 0;
}
