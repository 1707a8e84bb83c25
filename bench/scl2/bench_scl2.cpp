// 1. Selection clicks of the datasets editor on a local IED with about 5,000
//    signal-tree leaves and a dataset of 200 members: each click runs the
//    maintenance operations the view calls (add: member, remove children of
//    a parent, normalise, sort, list row; remove: expand the parent).
// 2. Import of one publishing IED from a generated substation file of about
//    60 MB (parse included) into our template, against `xmllint --noout` on
//    the same file in the same run. Times are CPU times, best of three.
//
//   bench_scl2 [MB]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cpu_time.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/dataset_manager.hpp"
#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "substation_generator.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kvx::scl;

/// CPU time of the calling thread: a click's own cost, whatever else runs.
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void print_click_figures(const char* clock, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    std::printf("  click (%s): mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n", clock,
                sum / static_cast<double>(ms.size()), ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
}

/// One LDevice of `ln_count` LNs of one type: 10 DOs, each with ST, MX and CF
/// attributes (2 of them structures): 10 leaves per DO.
std::string large_ied(int ln_count) {
    std::string x = "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><IED name=\"BIG\"><AccessPoint name=\"S1\"><Server>"
                    "<LDevice inst=\"LD0\"><LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L0\"><DataSet name=\"DS\"/></LN0>";
    for (int i = 1; i <= ln_count; ++i) x += "<LN lnClass=\"GGIO\" inst=\"" + std::to_string(i) + "\" lnType=\"G\"/>";
    x += "</LDevice></Server></AccessPoint></IED><DataTypeTemplates><LNodeType id=\"L0\" lnClass=\"LLN0\"/>"
         "<LNodeType id=\"G\" lnClass=\"GGIO\">";
    for (int d = 1; d <= 10; ++d) x += "<DO name=\"Sig" + std::to_string(d) + "\" type=\"D\"/>";
    x += "</LNodeType><DOType id=\"D\" cdc=\"SAV\"><DA name=\"stVal\" fc=\"ST\" bType=\"BOOLEAN\"/>"
         "<DA name=\"q\" fc=\"ST\" bType=\"Quality\"/><DA name=\"t\" fc=\"ST\" bType=\"Timestamp\"/>"
         "<DA name=\"mag\" fc=\"MX\" bType=\"Struct\" type=\"V\"/><DA name=\"qm\" fc=\"MX\" bType=\"Quality\"/>"
         "<DA name=\"units\" fc=\"CF\" bType=\"Struct\" type=\"U\"/><DA name=\"db\" fc=\"CF\" bType=\"INT32U\"/>"
         "</DOType><DAType id=\"V\"><BDA name=\"f\" bType=\"FLOAT32\"/><BDA name=\"i\" bType=\"INT32\"/></DAType>"
         "<DAType id=\"U\"><BDA name=\"SIUnit\" bType=\"Enum\"/><BDA name=\"multiplier\" bType=\"Enum\"/></DAType>"
         "</DataTypeTemplates></SCL>";
    return x;
}

bool is_leaf(const SignalItem* i) {
    return i->children.empty() && (i->kind == SignalKind::da || i->kind == SignalKind::bda);
}

void bench_selection() {
    auto doc = Iec61850Config::from_bytes(large_ied(56));
    const auto tree = doc->signal_tree.get_signal_tree();
    const double index_t0 = kvx::bench::cpu_seconds();
    const SignalItemIndex index(tree);
    const double index_seconds = kvx::bench::cpu_seconds() - index_t0;
    std::vector<const SignalItem*> leaves;
    for (const SignalItem* i : index.items())
        if (is_leaf(i)) leaves.push_back(i);

    DatasetRecord ds = doc->dataset.get_dataset_tree()[0].children[0].children[0].children[0];
    std::mt19937 rng(42);
    // 200 members: one leaf of each of 200 different DOs, so no group is complete.
    for (std::size_t k = 0; ds.fcda.size() < 200; k += 20)
        ds.fcda.push_back(*DatasetManager::make_fcda_from_signal_item(*leaves[k]));

    auto click = [&](const SignalItem& item) {
        const bool selected = std::any_of(ds.fcda.begin(), ds.fcda.end(),
                                          [&](const FcdaRecord& f) { return DatasetManager::fcda_matches_item(f, item); });
        if (selected) {
            DatasetManager::expand_parent_selection_excluding_item(ds, index, item);
        } else {
            FcdaRecord f = *DatasetManager::make_fcda_from_signal_item(item);
            ds.fcda.push_back(f);
            DatasetManager::remove_child_fcda_for_parent_fcda(ds, index, f);
            DatasetManager::normalize_dataset_fcda(ds, index);
            DatasetManager::sort_dataset_fcda_by_signal_order(ds, index);
        }
        (void)DatasetManager::find_fcda_list_index_for_signal_item(ds.fcda, item);
    };
    std::uniform_int_distribution<std::size_t> pick(0, leaves.size() - 1);
    std::vector<double> wall_ms, cpu_ms;
    for (int n = 0; n < 400; ++n) {
        const SignalItem& item = *leaves[pick(rng)];
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_ms();
        click(item);
        cpu_ms.push_back(thread_cpu_ms() - c0);
        wall_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("selection: %zu leaves, %zu items, dataset %zu members after the clicks | index build %.2f ms\n",
                leaves.size(), index.size(), ds.fcda.size(), index_seconds * 1e3);
    print_click_figures("CPU ", cpu_ms);
    print_click_figures("wall", wall_ms);
}

void bench_import(double target_mb) {
    kvx::bench::SubstationSpec spec;
    spec.ied_count = std::max<std::size_t>(
        1, static_cast<std::size_t>(target_mb * 1e6 / static_cast<double>(kvx::bench::bytes_per_ied(spec))));
    std::string xml = kvx::bench::generate_substation(spec);
    const fs::path file = fs::temp_directory_path() / ("kvx_bench_scl2_" + std::to_string(getpid()) + ".scd");
    kvx::write_file_atomic(file, xml);
    const double mb = static_cast<double>(xml.size()) / 1e6;
    xml = std::string();

    const std::string cmd = "xmllint --noout \"" + file.string() + "\"";
    const double xmllint = kvx::bench::best_cpu_seconds([&] {
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "xmllint failed\n");
    });
    const std::string target_bytes =
        kvx::read_file_bytes(fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030100/INIT.CID");
    std::string imported;
    std::size_t controls = 0;
    const double import = kvx::bench::best_cpu_seconds([&] {
        Iec61850Config target(target_bytes);
        imported = target.import_external_ied_from_file(file).ied_name;
        controls = target.extref.get_external_goose_tree(imported).at(0).children.size();
    });
    fs::remove(file);
    std::printf("import: %.1f MB, %zu IEDs | xmllint --noout %.3f s | import of %s (%zu LDs) %.3f s = %.2fx xmllint\n", mb,
                spec.ied_count, xmllint, imported.c_str(), controls, import, import / xmllint);
}

}  // namespace

int main(int argc, char** argv) {
    bench_selection();
    bench_import(argc > 1 ? std::atof(argv[1]) : 60.0);
    return 0;
}
