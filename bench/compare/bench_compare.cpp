// Compare of two large substation files against loading them: a synthetic
// substation (bench/scl's generator) of about 60 MB and a copy with a few
// edits of the kinds an engineer makes (a GOOSE APPID, dataset members in
// another order, one IED's types renamed, one type given a new attribute).
// CPU times, best of three:
//   xmllint --noout A B     the yardstick
//   load A and B            Iec61850Config from the bytes, as the program loads
//   compare                 compare_scl of the two loaded documents
//   scl diff A B            the command-line tool, whole process
// and the memory of the compare beyond the two loaded documents, measured in
// a child process (resident size after both loads, peak resident size during
// the compare).
//
//   bench_compare                 60 MB
//   bench_compare MB...           chosen sizes
//   bench_compare --memory A B    (internal) the memory figures of one pair
//
// On the shared 2-core development machine (RelWithDebInfo, 60.0 MB per file,
// 1144 IEDs): xmllint A B 4.77 s, load A B 1.08 s, compare 0.84 s (load +
// compare 0.40x xmllint), scl diff A B as a process 3.14 s (0.66x); both
// documents loaded 485 MB resident, peak during the compare 499 MB (margin
// 13.7 MB); 322 added (the new attribute below every node using the type),
// 1 changed (the APPID), 1 moved, nothing for the renamed types.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpu_time.hpp"
#include "kvx/compare/difference_text.hpp"
#include "kvx/compare/scl_compare.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "substation_generator.hpp"

namespace {

namespace fs = std::filesystem;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.starts_with(prefix)) return std::atol(line.c_str() + prefix.size());
    return 0;
}

// Starts a new peak: VmHWM is set back to the current resident size.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

int run_memory(const char* a, const char* b) {
    auto before = kvx::scl::Iec61850Config::from_file(a);
    auto after = kvx::scl::Iec61850Config::from_file(b);
    const long loaded = status_kb("VmRSS");
    reset_peak();
    const kvx::compare::Difference d = kvx::compare::compare_scl(*before, *after);
    const long peak = status_kb("VmHWM");
    std::printf("%ld %ld %zu\n", loaded, peak, kvx::compare::count_differences(d.groups.at(1).nodes).total());
    return 0;
}

// The same substation with edits; each `from` must occur.
std::string edited(std::string text) {
    const auto replace_first = [&](const std::string& from, const std::string& to, std::size_t start = 0) {
        const std::size_t at = text.find(from, start);
        if (at == std::string::npos) {
            std::fprintf(stderr, "edit not found: %s\n", from.c_str());
            std::exit(1);
        }
        text.replace(at, from.size(), to);
        return at;
    };
    // The APPID of the first IED's first GOOSE address.
    const std::size_t appid = text.find("<P type=\"APPID\">");
    text.replace(appid + 16, 4, "7FFF");
    // The first two members of a dataset of IED0003 change places.
    const std::size_t ds = replace_first("<DataSet name=\"DS1\">", "<DataSet name=\"DS1\">", text.find("<IED name=\"IED0003\""));
    const std::size_t first = text.find("<FCDA", ds), second = text.find("<FCDA", first + 1);
    const std::size_t end = text.find('\n', second);
    const std::string one = text.substr(first, second - first), two = text.substr(second, end + 1 - second);
    text.replace(first, end + 1 - first, two + one);
    // IED0002's types under new ids (no difference: the same content).
    for (std::size_t at = text.find("IED0002_"); at != std::string::npos; at = text.find("IED0002_", at + 9))
        text.replace(at, 8, "IED0002R_");
    // A new attribute in a type of IED0004, used by every measuring node there.
    replace_first("<DAType id=\"IED0004_AV\">", "<DAType id=\"IED0004_AV\">\n\t\t\t<BDA name=\"i\" bType=\"INT32\"/>");
    return text;
}

void bench_size(const fs::path& self, double target_mb) {
    kvx::bench::SubstationSpec spec;
    spec.ied_count = std::max<std::size_t>(
        5, static_cast<std::size_t>(target_mb * 1e6 / static_cast<double>(kvx::bench::bytes_per_ied(spec))));
    const fs::path dir = fs::temp_directory_path();
    const fs::path a = dir / ("kvx_bench_compare_a_" + std::to_string(getpid()) + ".scd");
    const fs::path b = dir / ("kvx_bench_compare_b_" + std::to_string(getpid()) + ".scd");
    {
        std::string xml = kvx::bench::generate_substation(spec);
        kvx::write_file_atomic(a, xml);
        kvx::write_file_atomic(b, edited(std::move(xml)));
    }
    const double mb = static_cast<double>(fs::file_size(a) + fs::file_size(b)) / 2e6;

    const std::string xmllint_cmd = "xmllint --noout \"" + a.string() + "\" \"" + b.string() + "\"";
    const double xmllint = kvx::bench::best_cpu_seconds([&] {
        if (std::system(xmllint_cmd.c_str()) != 0) std::fprintf(stderr, "xmllint failed\n");
    });
    const std::string bytes_a = kvx::read_file_bytes(a), bytes_b = kvx::read_file_bytes(b);
    const double load = kvx::bench::best_cpu_seconds([&] {
        kvx::scl::Iec61850Config x(bytes_a);
        kvx::scl::Iec61850Config y(bytes_b);
    });
    kvx::scl::Iec61850Config doc_a(bytes_a), doc_b(bytes_b);
    kvx::compare::Difference d;
    const double compare = kvx::bench::best_cpu_seconds([&] { d = kvx::compare::compare_scl(doc_a, doc_b); });
    const kvx::compare::DiffCounts counts = kvx::compare::count_differences(d.groups.at(1).nodes);

    const fs::path cli = self.parent_path().parent_path() / "bin" / "velt-kvx-cli";
    const std::string cli_cmd = "\"" + cli.string() + "\" scl diff \"" + a.string() + "\" \"" + b.string() + "\" > /dev/null";
    const double cli_time = kvx::bench::best_cpu_seconds([&] {
        const int status = std::system(cli_cmd.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) std::fprintf(stderr, "scl diff did not answer 1\n");
    });

    long loaded_kb = 0, peak_kb = 0;
    std::size_t child_total = 0;
    const std::string child = "\"" + self.string() + "\" --memory \"" + a.string() + "\" \"" + b.string() + "\"";
    if (FILE* p = popen(child.c_str(), "r")) {
        if (std::fscanf(p, "%ld %ld %zu", &loaded_kb, &peak_kb, &child_total) != 3) loaded_kb = peak_kb = 0;
        pclose(p);
    }
    fs::remove(a);
    fs::remove(b);
    std::printf("%6.1f MB per file, %zu IEDs | xmllint A B %6.3f s | load A B %6.3f s | compare %6.3f s | "
                "load+compare %.2fx xmllint | scl diff A B %6.3f s (%.2fx xmllint)\n",
                mb, spec.ied_count, xmllint, load, compare, (load + compare) / xmllint, cli_time, cli_time / xmllint);
    std::printf("        differences: %zu added, %zu removed, %zu changed, %zu moved | memory: both documents loaded %.0f MB, "
                "peak during compare %.0f MB, margin %.1f MB\n",
                counts.added, counts.removed, counts.changed, counts.moved, static_cast<double>(loaded_kb) / 1024.0,
                static_cast<double>(peak_kb) / 1024.0, static_cast<double>(peak_kb - loaded_kb) / 1024.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--memory") return run_memory(argv[2], argv[3]);
    std::vector<double> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
    if (sizes.empty()) sizes = {60};
    const fs::path self = fs::canonical("/proc/self/exe");
    for (double mb : sizes) bench_size(self, mb);
    return 0;
}
