// Load, signal tree and full save of synthetic substations of about 15, 30
// and 60 MB, as ratios against `xmllint --noout` on the same file, and the
// peak memory of one load plus full save to a file (measured in a child
// process). Times are CPU times, best of three.
//
//   bench_scl                 all three sizes
//   bench_scl MB...           chosen sizes
//   bench_scl --tree FILE     signal tree time of the local IED of a file
//   bench_scl --one FILE      (internal) one load + save, prints peak RSS
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu_time.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "substation_generator.hpp"

namespace {

namespace fs = std::filesystem;

long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int run_one(const char* file) {
    auto doc = kvx::scl::Iec61850Config::from_file(file);
    long after_load = peak_rss_kb();
    const fs::path out = std::string(file) + ".saved";
    doc->save_to_file(out);
    std::printf("%ld %ju\n", peak_rss_kb(), static_cast<std::uintmax_t>(fs::file_size(out)));
    fs::remove(out);
    std::fprintf(stderr, "peak after load %ld kB\n", after_load);
    return 0;
}

std::size_t count_items(const std::vector<kvx::scl::SignalItem>& items) {
    std::size_t n = items.size();
    for (const auto& i : items) n += count_items(i.children);
    return n;
}

int run_tree(const char* file) {
    auto doc = kvx::scl::Iec61850Config::from_file(file);
    std::size_t items = 0;
    double first = kvx::bench::best_cpu_seconds([&] { items = count_items(doc->signal_tree.get_signal_tree()); }, 1);
    double t = kvx::bench::best_cpu_seconds([&] { items = count_items(doc->signal_tree.get_signal_tree()); }, 5);
    std::printf("signal tree of %s: %.2f ms CPU, first call %.2f ms (%zu items)\n", doc->get_ied_name().c_str(), t * 1e3,
                first * 1e3, items);
    return 0;
}

void bench_size(const fs::path& self, double target_mb) {
    kvx::bench::SubstationSpec spec;
    spec.ied_count = std::max<std::size_t>(
        1, static_cast<std::size_t>(target_mb * 1e6 / static_cast<double>(kvx::bench::bytes_per_ied(spec))));
    std::string xml = kvx::bench::generate_substation(spec);
    fs::path file = fs::temp_directory_path() / ("kvx_bench_scl_" + std::to_string(getpid()) + ".scd");
    kvx::write_file_atomic(file, xml);
    const double mb = static_cast<double>(xml.size()) / 1e6;
    xml.clear();
    xml.shrink_to_fit();

    std::string cmd = "xmllint --noout \"" + file.string() + "\"";
    double xmllint = kvx::bench::best_cpu_seconds([&] {
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "xmllint failed\n");
    });
    std::string bytes = kvx::read_file_bytes(file);
    double load = kvx::bench::best_cpu_seconds([&] { kvx::scl::Iec61850Config doc(bytes); });
    auto doc = std::make_unique<kvx::scl::Iec61850Config>(bytes);
    std::size_t items = 0;
    // The first call also builds the document's type index over every IED's
    // templates; later calls reuse it.
    double first_tree = kvx::bench::best_cpu_seconds([&] { items = count_items(doc->signal_tree.get_signal_tree()); }, 1);
    double tree = kvx::bench::best_cpu_seconds([&] { items = count_items(doc->signal_tree.get_signal_tree()); });
    doc.reset();
    // Saved as the program saves: streamed into a new file that then replaces
    // the old one, each time from a fresh document (the full save changes it).
    const fs::path saved = file.string() + ".saved";
    double save = 1e100;
    for (int i = 0; i < 3; ++i) {
        kvx::scl::Iec61850Config fresh(bytes);
        save = std::min(save, kvx::bench::best_cpu_seconds([&] { fresh.save_to_file(saved); }, 1));
    }
    const auto out_size = fs::file_size(saved);
    fs::remove(saved);

    std::string child = "\"" + self.string() + "\" --one \"" + file.string() + "\"";
    long rss_kb = 0;
    std::size_t child_out = 0;
    if (FILE* p = popen(child.c_str(), "r")) {
        if (std::fscanf(p, "%ld %zu", &rss_kb, &child_out) != 2) rss_kb = 0;
        pclose(p);
    }
    fs::remove(file);
    std::printf("%6.1f MB  %4zu IEDs | xmllint %7.3f s | load %7.3f s (%.2fx) | signal tree of one IED %5.2f ms (first call %5.2f ms, %zu items) "
                "| full save to a file %7.3f s (%.2fx, %.1f MB out) | peak RSS load+save %.0f MB (%.2fx file)\n",
                mb, spec.ied_count, xmllint, load, load / xmllint, tree * 1e3, first_tree * 1e3, items, save, save / xmllint,
                static_cast<double>(out_size) / 1e6, static_cast<double>(rss_kb) / 1024.0,
                static_cast<double>(rss_kb) * 1024.0 / (mb * 1e6));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--one") return run_one(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--tree") return run_tree(argv[2]);
    std::vector<double> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
    if (sizes.empty()) sizes = {15, 30, 60};
    fs::path self = fs::canonical("/proc/self/exe");
    for (double mb : sizes) bench_size(self, mb);
    return 0;
}
