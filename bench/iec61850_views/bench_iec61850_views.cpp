// Timing of the datasets page on a large IED: the device template grown with
// binary-input logical nodes until the signal tree has the asked number of
// leaves (default 5,000). The page built and painted (target: under 300 ms)
// and one tick: the member change written to the document as one step plus
// the marks of the affected rows (target: under 10 ms). Wall and processor
// times; runs on the offscreen platform.
// Usage: bench_iec61850_views [leaves] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTreeView>

#include <kvx/scl/iec61850_config.hpp>

#include "document/config_document.hpp"
#include "iec61850/datasets_view.hpp"
#include "iec61850/signal_selection_model.hpp"
#include "view_timing.hpp"

namespace {

using kvx::bench::settle;

// A binary-input LN of the template has 8 SPS objects of 4 attributes and Beh
// (3): 35 leaves.
constexpr int LEAVES_PER_LN = 35;

std::unique_ptr<kvx::scl::Iec61850Config> large_config(int leaves) {
    std::ifstream in(KVX_SOURCE_DIR "/templates/src/iec61850/02030100/INIT.CID", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    std::string added;
    for (int i = 0; i < leaves / LEAVES_PER_LN; ++i)
        added += "<LN prefix=\"BI\" lnClass=\"GGIO\" inst=\"" + std::to_string(i + 1) + "\" lnType=\"VELT_GGIO_BI\"/>";
    const std::size_t at = xml.find("</LDevice>");
    xml.insert(at, added);
    auto config = kvx::scl::Iec61850Config::from_bytes(std::move(xml));
    // No member limit: the ticks below must not stop at a warning.
    config->find_first(config->root(), "ConfDataSet").attribute("maxAttributes").set_value("0");
    config->history.clear();
    return config;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int leaves = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    auto config = large_config(leaves);
    kvx::gui::ConfigDocument document(config->history);

    kvx::bench::PageWindow shown_in(1500);
    QWidget* window = &shown_in.window;

    kvx::bench::Timings shown;
    for (int r = 0; r < rounds; ++r) {
        kvx::gui::Iec61850DatasetsFrame* page = nullptr;
        shown.time([&] {
            page = new kvx::gui::Iec61850DatasetsFrame(*config, &document, window);
            shown_in.layout->addWidget(page);
            settle(window);
        });
        delete page;
    }

    auto* page = new kvx::gui::Iec61850DatasetsFrame(*config, &document, window);
    shown_in.layout->addWidget(page);
    settle(window);
    const auto& items = page->signal_model()->items().items();
    std::size_t leaf_count = 0;
    std::vector<const kvx::scl::SignalItem*> dos;
    for (const kvx::scl::SignalItem* i : items) {
        if (i->children.empty() && !i->fc.empty()) ++leaf_count;
        if (i->kind == kvx::scl::SignalKind::do_ && i->prefix == "BI") dos.push_back(i);
    }
    std::printf("%zu signal leaves, %d rounds\n", leaf_count, rounds);
    kvx::bench::Timings tick;
    for (int r = 0; r < rounds * 4; ++r) {
        const QModelIndex row = page->signal_model()->index_of(dos[(static_cast<std::size_t>(r) * 131) % dos.size()]);
        tick.time([&] { page->toggle(row); });
        settle(window);
    }
    if (config->history.size() != static_cast<std::size_t>(rounds * 4)) return 1;

    shown.report("datasets page built and painted", 300);
    tick.report("one tick (document step and marks)", 10);
    return 0;
}
