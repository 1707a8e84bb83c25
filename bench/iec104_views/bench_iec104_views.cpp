// Timing of the IEC 104 signal tables on a large configuration: 20,000
// signals; the all-signals table built and painted (target: under 200 ms), a
// sort by a heading with the repaint (target: under 100 ms), one cell edit
// reaching the configuration with every section page alive (target: under
// 5 ms). Wall and processor times; runs on the offscreen platform.
// Usage: bench_iec104_views [signals] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QVBoxLayout>

#include <kvx/iec104/iec104_config.hpp>

#include "cpu_time.hpp"
#include "document/config_document.hpp"
#include "iec104/editable_table_view.hpp"
#include "iec104/protocol_settings_frame.hpp"
#include "iec104/protocol_signals_frame.hpp"
#include "models/signal_table_model.hpp"
#include "view_timing.hpp"

namespace {

using kvx::bench::Clock;
using kvx::bench::ms_since;
using kvx::bench::report;
using kvx::bench::settle;

kvx::Iec104Config large_config(int count) {
    auto cfg = kvx::Iec104Config::from_bytes(
        "<SCL><DEVICE><INFO model=\"VELT-F21\" fwDevice=\"2.3.1.0\"/><CONFIG>"
        "<APCI toutT0=\"30\" toutT1=\"15\" toutT2=\"10\" toutT3=\"30\" parK=\"12\" parW=\"8\"/>"
        "<APP sizeOfCOT=\"2\" enTime=\"0\"/><IGROUP tgroup0=\"30\"/></CONFIG>"
        "<SIGNAL/></DEVICE></SCL>");
    const char* kinds[] = {"b", "f", "c"};
    for (int i = 0; i < count; ++i) {
        // Addresses in a shuffled order, so that sorting has work to do.
        const int address = 1001 + static_cast<int>((static_cast<long long>(i) * 7919) % count);
        cfg.add_entry({{"descName", "Сигнал номер " + std::to_string(count - i) + " (захист фідера)"},
                       {"kpAddr", std::to_string(1024 + i / 16)}, {"kpLen", "1"}, {"kpIndex", std::to_string(i % 16)},
                       {"nIOA", std::to_string(address)}, {"tGI", "1"}, {"tSpon", "30"},
                       {"vDb", i % 3 == 1 ? "0.5" : ""}, {"nGroup", i % 17 ? std::to_string(i % 17) : ""},
                       {"vType", kinds[i % 3]}, {"dataLabel", i % 10 ? "" : "коментар"}});
    }
    cfg.history().clear();
    return cfg;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    auto config = large_config(count);
    kvx::gui::ConfigDocument document(config.history());
    std::printf("%d signals, %d rounds\n", count, rounds);
    const auto all_columns = std::vector<std::string>{"descName", "nIOA", "tGI", "tSpon", "vDb", "nGroup", "dataLabel"};
    const auto combo = [] { return QStringLiteral("combo"); };

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    window.resize(1400, 900);
    window.show();
    QApplication::processEvents();

    std::vector<double> shown, shown_cpu;
    for (int r = 0; r < rounds; ++r) {
        const double c0 = kvx::bench::cpu_seconds();
        const auto t0 = Clock::now();
        auto* page = new kvx::gui::ProtocolSignalsFrame(&window, config, &document, std::nullopt, all_columns, combo);
        layout->addWidget(page);
        settle(&window);
        shown.push_back(ms_since(t0));
        shown_cpu.push_back(1000 * (kvx::bench::cpu_seconds() - c0));
        delete page;
    }

    // Every section page alive, as in the window after a visit to each.
    auto* table = new kvx::gui::ProtocolSignalsFrame(&window, config, &document, std::nullopt, all_columns, combo);
    layout->addWidget(table);
    std::vector<QWidget*> others = {new kvx::gui::ProtocolSettingsFrame(nullptr, config, &document)};
    for (const char* kind : {"b", "f", "c"})
        others.push_back(new kvx::gui::ProtocolSignalsFrame(nullptr, config, &document, kind, all_columns, combo));
    settle(&window);

    kvx::gui::EditableTableView* view = table->table();
    kvx::gui::SignalTableModel* model = table->model();
    int address = 0, name = 0, deadband = 0, label = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        const std::string& field = model->column(c).field;
        if (field == "nIOA") address = c;
        if (field == "descName") name = c;
        if (field == "vDb") deadband = c;
        if (field == "dataLabel") label = c;
    }
    std::vector<double> sort, sort_cpu;
    for (int r = 0; r < rounds; ++r) {
        const int column = (r % 3 == 0) ? address : (r % 3 == 1) ? name : deadband;
        const double c0 = kvx::bench::cpu_seconds();
        const auto t0 = Clock::now();
        view->sort_by_heading(column);
        settle(&window);
        sort.push_back(ms_since(t0));
        sort_cpu.push_back(1000 * (kvx::bench::cpu_seconds() - c0));
    }

    std::vector<double> edit, edit_cpu, edit_painted;
    for (int r = 0; r < rounds * 10; ++r) {
        const QModelIndex cell = model->index((r * 997) % model->rowCount(), label);
        const double c0 = kvx::bench::cpu_seconds();
        const auto t0 = Clock::now();
        model->setData(cell, QStringLiteral("edit %1").arg(r));
        edit.push_back(ms_since(t0));
        edit_cpu.push_back(1000 * (kvx::bench::cpu_seconds() - c0));
        settle(&window);
        edit_painted.push_back(ms_since(t0));
    }
    const std::size_t entry = model->entry_index(((rounds * 10 - 1) * 997) % model->rowCount());
    if (config.do_elements[entry].get("dataLabel") != "edit " + std::to_string(rounds * 10 - 1)) return 1;

    report("all-signals table built and painted", shown, 200);
    report("  processor time", shown_cpu, 200);
    report("sort by a heading, repainted", sort, 100);
    report("  processor time", sort_cpu, 100);
    report("one cell edit reaches the configuration", edit, 5);
    report("  processor time", edit_cpu, 5);
    report("one cell edit, repainted", edit_painted, 16);
    for (QWidget* w : others) delete w;
    return 0;
}
