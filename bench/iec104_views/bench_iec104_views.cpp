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

#include <kvx/iec104/iec104_config.hpp>

#include "document/config_document.hpp"
#include "iec104/editable_table_view.hpp"
#include "iec104/protocol_settings_frame.hpp"
#include "iec104/protocol_signals_frame.hpp"
#include "models/signal_table_model.hpp"
#include "view_timing.hpp"

namespace {

using kvx::bench::settle;

// Differs from a plain numbered list on purpose of sorting: names count down from count while
// addresses are scattered, so neither column starts in ascending order.
kvx::Iec104Config large_config(int count) {
    auto cfg = kvx::Iec104Config::from_bytes(
        "<SCL><DEVICE><INFO model=\"VELT-F21\" fwDevice=\"2.3.1.0\"/><CONFIG>"
        "<APCI toutT0=\"30\" toutT1=\"15\" toutT2=\"10\" toutT3=\"30\" parK=\"12\" parW=\"8\"/>"
        "<APP sizeOfCOT=\"2\" enTime=\"0\"/><IGROUP tgroup0=\"30\"/></CONFIG>"
        "<SIGNAL/></DEVICE></SCL>");
    const char* kinds[] = {"b", "f", "c"};
    // The address is 1001 plus i * 7919 modulo count. As 7919 is prime, the addresses are all
    // different unless count is a multiple of it. With 20,000 signals, i = 1 gives 9921, i = 2
    // gives 16839 and i = 3 wraps round to 4758. The product is taken in long long because it
    // would pass the range of a 32-bit int at about i = 271,000.
    for (int i = 0; i < count; ++i) {
        // Addresses in a shuffled order, so that sorting has work to do.
        const int address = 1001 + static_cast<int>((static_cast<long long>(i) * 7919) % count);
        cfg.add_entry({{"descName", "Сигнал номер " + std::to_string(count - i) + " (захист фідера)"},
                       {"kpAddr", std::to_string(1024 + i / 16)}, {"kpLen", "1"}, {"kpIndex", std::to_string(i % 16)},
                       {"nIOA", std::to_string(address)}, {"tGI", "1"}, {"tSpon", "30"},
                       {"vDb", i % 3 == 1 ? "0.5" : ""}, {"nGroup", i % 17 ? std::to_string(i % 17) : ""},
                       {"vType", kinds[i % 3]}, {"dataLabel", i % 10 ? "" : "коментар"}});
    }
    // Drops what building the signals may have left in the history, so the document made on it in
    // main starts from an empty one.
    cfg.history().clear();
    return cfg;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    auto config = large_config(count);
    kvx::gui::ConfigDocument document(config.history());
    std::printf("%d signals, %d rounds\n", count, rounds);
    const auto all_columns = std::vector<std::string>{"descName", "nIOA", "tGI", "tSpon", "vDb", "nGroup", "dataLabel"};
    const auto combo = [] { return QStringLiteral("combo"); };

    kvx::bench::PageWindow shown_in(1400);
    QWidget* window = &shown_in.window;

    kvx::bench::Timings shown;
    for (int r = 0; r < rounds; ++r) {
        // Declared outside the timed lambda so that the page can be deleted after the clock has
        // stopped.
        kvx::gui::ProtocolSignalsFrame* page = nullptr;
        shown.time([&] {
            page = new kvx::gui::ProtocolSignalsFrame(window, config, &document, std::nullopt, all_columns, combo);
            shown_in.layout->addWidget(page);
            settle(window);
        });
        // Deleting the widget also takes it out of its parent and the layout, so the next round
        // again builds into a window without an old page.
        delete page;
    }

    // Every section page alive, as in the window after a visit to each.
    auto* table = new kvx::gui::ProtocolSignalsFrame(window, config, &document, std::nullopt, all_columns, combo);
    shown_in.layout->addWidget(table);
    // These pages get nullptr where the visible one gets the window, and they are not put in the
    // layout. They still share config and document, so an edit has them to deal with as well.
    std::vector<QWidget*> others = {new kvx::gui::ProtocolSettingsFrame(nullptr, config, &document)};
    for (const char* kind : {"b", "f", "c"})
        others.push_back(new kvx::gui::ProtocolSignalsFrame(nullptr, config, &document, kind, all_columns, combo));
    settle(window);

    kvx::gui::EditableTableView* view = table->table();
    kvx::gui::SignalTableModel* model = table->model();
    int address = 0, name = 0, deadband = 0, label = 0;
    // Columns are looked up by field name, so the benchmark does not depend on their order in the
    // model.
    for (int c = 0; c < model->columnCount(); ++c) {
        const std::string& field = model->column(c).field;
        if (field == "nIOA") address = c;
        if (field == "descName") name = c;
        if (field == "vDb") deadband = c;
        if (field == "dataLabel") label = c;
    }
    kvx::bench::Timings sort;
    for (int r = 0; r < rounds; ++r) {
        // The three columns take turns, so a sort never repeats the column of the round before.
        // With 15 rounds each is sorted five times.
        const int column = (r % 3 == 0) ? address : (r % 3 == 1) ? name : deadband;
        sort.time([&] {
            view->sort_by_heading(column);
            settle(window);
        });
    }

    kvx::bench::Timings edit;
    std::vector<double> edit_painted;
    for (int r = 0; r < rounds * 10; ++r) {
        // Steps of 997 spread the edits over the table: with 20,000 rows, r = 1 hits row 997 and r
        // = 21 wraps to row 937.
        const QModelIndex cell = model->index((r * 997) % model->rowCount(), label);
        // Taken before the edit, so edit_painted covers setData plus the repaint, while edit holds
        // setData alone. The round number in the text makes every edit write a new value.
        const auto t0 = kvx::bench::Clock::now();
        edit.time([&] { model->setData(cell, QStringLiteral("edit %1").arg(r)); });
        settle(window);
        edit_painted.push_back(kvx::bench::ms_since(t0));
    }
    // Finds the cell of the last edit again: with 15 rounds and 20,000 rows, r = 149 gives row
    // 8553, which must hold "edit 149". The table is sorted by now, so entry_index is needed to
    // get from the displayed row to the position in do_elements.
    const std::size_t entry = model->entry_index(((rounds * 10 - 1) * 997) % model->rowCount());
    if (config.do_elements[entry].get("dataLabel") != "edit " + std::to_string(rounds * 10 - 1)) return 1;

    shown.report("all-signals table built and painted", 200);
    sort.report("sort by a heading, repainted", 100);
    edit.report("one cell edit reaches the configuration", 5);
    kvx::bench::report("one cell edit, repainted", edit_painted, 16);
    // Created without a parent, these pages have to be deleted by hand, and this happens while
    // config and document still exist.
    for (QWidget* w : others) delete w;
    return 0;
}
