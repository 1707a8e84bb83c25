// The external IED manager and the external references page on large inputs,
// CPU times (the machine is shared), best of three:
//  - a generated substation file of about 60 MB: parse it, list the IEDs that
//    publish GOOSE in the manager's choice and import one of them into the
//    device's configuration (what "Add from file" does around the user's choice);
//  - an external IED publishing 3,000 BOOLEAN signals: open the page (read
//    the engine, lay out the trees and the table, show it) and filter it.
//
//   scl_substation_gen 1150 /tmp/sub60.scd        # bench/scl, about 60 MB
//   QT_QPA_PLATFORM=offscreen bench_scl_extrefs /tmp/sub60.scd
//
// Release build on the shared 2-core development machine (load 3 to 4 from
// other builds), /tmp/sub60.scd of 1150 IEDs (60.3 MB), two runs:
//   substation: parse, list 1150 publishers and show them, import one: 414, 420 ms (target 1500)
//   page over 3,000 signals: opens in 105, 115 ms (target 300);
//   filters in 27, 32 ms at most (target 50; it was 270 to 300 ms on "Ind7"
//   while the filter proxy removed and inserted rows piece by piece)
#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "cpu_time.hpp"
#include "iec61850/external_ied_picker_dialog.hpp"
#include "iec61850/external_reference_models.hpp"
#include "iec61850/external_references_frame.hpp"
#include "kvx/core/app_settings.hpp"
#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace {

namespace fs = std::filesystem;
const fs::path TEMPLATE_CID = fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030101/INIT.CID";

void bench_substation_import(const fs::path& file) {
    std::size_t listed = 0;
    const double t = kvx::bench::best_cpu_seconds([&] {
        auto local = kvx::scl::Iec61850Config::from_file(TEMPLATE_CID);
        const auto source = kvx::scl::Iec61850Config::from_file(file);
        auto publishers = kvx::scl::ExternalFileImporter::list_publishing_ieds(*source);
        listed = publishers.size();
        const std::string chosen = publishers[listed / 2].name;
        {
            // The list the user chooses from, shown once.
            kvx::gui::ExternalIedPickerDialog picker(std::move(publishers), QStringLiteral("sub.scd"), nullptr);
            picker.show();
            QApplication::processEvents();
        }
        const auto record = kvx::scl::ExternalFileImporter::build_runtime_external_ied(*source, chosen);
        if (!record || local->runtime.import_external_ied_runtime(*record) != kvx::scl::ExternalImportStatus::imported)
            std::fprintf(stderr, "import failed\n");
    });
    std::printf("substation %.1f MB: parse, list %zu GOOSE publishers and show them, import one: %.0f ms CPU (target 1500)\n",
                static_cast<double>(fs::file_size(file)) / 1e6, listed, t * 1e3);
}

/// A publisher of `signal_count` BOOLEAN signals: GOOSE controls of 100 members.
kvx::scl::RuntimeExternalIed big_publisher(std::size_t signal_count) {
    kvx::scl::RuntimeExternalIed ied;
    ied.name = "BIGPUB";
    ied.ip = "10.0.0.99";
    kvx::scl::RuntimeLogicalDevice ld;
    ld.name = "LD0";
    for (std::size_t g = 0; g * 100 < signal_count; ++g) {
        kvx::scl::RuntimeGooseControl gc;
        gc.name = "gcb" + std::to_string(g + 1);
        gc.datSet = "DS" + std::to_string(g + 1);
        for (std::size_t m = 0; m < 100 && g * 100 + m < signal_count; ++m) {
            kvx::scl::RuntimeDatasetEntry e;
            e.ldInst = "LD0";
            e.lnClass = "GGIO";
            e.lnInst = std::to_string(g * 10 + m / 10 + 1);
            e.doName = "Ind" + std::to_string(m % 10 + 1);
            e.daName = "stVal";
            e.fc = "ST";
            e.do_children = kvx::scl::default_runtime_da_children();
            gc.children.push_back(e);
        }
        ld.gse_controls.push_back(std::move(gc));
    }
    ied.children.push_back(std::move(ld));
    return ied;
}

void bench_page() {
    kvx::AppSettings settings;
    kvx::gui::AppWindow master;
    auto* app = new kvx::gui::MainFrame(&master, settings, [] {}, false);
    auto config = kvx::scl::Iec61850Config::from_file(TEMPLATE_CID);
    config->rename_local_ied("DEV1");
    config->runtime.import_external_ied_runtime(big_publisher(3000));

    std::size_t rows = 0;
    std::unique_ptr<kvx::gui::Iec61850ExternalReferencesFrame> page;
    const double open = kvx::bench::best_cpu_seconds([&] {
        page = std::make_unique<kvx::gui::Iec61850ExternalReferencesFrame>(*config, *app, nullptr);
        page->resize(1300, 800);
        page->show();
        QApplication::processEvents();
        rows = page->external_model->rows().by_address.size();
    });
    // Each filter typed over the unfiltered page, and taken back again.
    double filter = 0;
    std::string each;
    for (const char* f : {"gcb17", "ggio123", "Ind7", "BIGPUB"}) {
        for (const char* text : {f, ""}) {
            const double t0 = kvx::bench::cpu_seconds();
            page->filter_entry->setText(QString::fromLatin1(text));
            QApplication::processEvents();
            const double t = kvx::bench::cpu_seconds() - t0;
            filter = std::max(filter, t);
            each += std::string(" ") + (*text ? text : "(cleared)") + " " + std::to_string(static_cast<int>(t * 1e3));
        }
    }
    std::printf("page over %zu external signals: opens in %.0f ms CPU (target 300), filters in %.1f ms at most (target 50)\n"
                "  filter, ms:%s\n",
                rows, open * 1e3, filter * 1e3, each.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_scl_extrefs SUBSTATION_FILE (made by scl_substation_gen)\n");
        return 2;
    }
    QApplication qt(argc, argv);
    bench_substation_import(argv[1]);
    bench_page();
    return 0;
}
