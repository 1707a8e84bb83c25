// The external IED manager and the external references page on large inputs,
// CPU times (the machine is shared), best of three:
//  - a generated substation file of about 60 MB: parse it, list the IEDs that
//    publish GOOSE and import one of them into the device's configuration
//    (what "Add from file" does before and after the user's choice);
//  - an external IED publishing 3,000 BOOLEAN signals: open the page (read
//    the engine, lay out the trees and the table, show it) and filter it.
//
//   QT_QPA_PLATFORM=offscreen bench_scl_extrefs [MB]
#include <QApplication>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_window.hpp"
#include "app/main_frame.hpp"
#include "cpu_time.hpp"
#include "iec61850/external_reference_models.hpp"
#include "iec61850/external_references_frame.hpp"
#include "kvx/core/app_settings.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "substation_generator.hpp"

namespace {

namespace fs = std::filesystem;
const fs::path TEMPLATE_CID = fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030101/INIT.CID";

void bench_substation_import(double target_mb) {
    kvx::bench::SubstationSpec spec;
    spec.ied_count = std::max<std::size_t>(
        2, static_cast<std::size_t>(target_mb * 1e6 / static_cast<double>(kvx::bench::bytes_per_ied(spec))));
    const std::string xml = kvx::bench::generate_substation(spec);
    const fs::path file = fs::temp_directory_path() / ("kvx_bench_extref_" + std::to_string(::getpid()) + ".scd");
    kvx::write_file_atomic(file, xml);
    std::size_t listed = 0;
    const double t = kvx::bench::best_cpu_seconds([&] {
        auto local = kvx::scl::Iec61850Config::from_file(TEMPLATE_CID);
        const auto source = kvx::scl::Iec61850Config::from_file(file);
        const auto publishers = kvx::scl::ExternalFileImporter::list_publishing_ieds(*source);
        listed = publishers.size();
        const auto record = kvx::scl::ExternalFileImporter::build_runtime_external_ied(*source, publishers[listed / 2].name);
        if (!record || local->runtime.import_external_ied_runtime(*record) != kvx::scl::ExternalImportStatus::imported)
            std::fprintf(stderr, "import failed\n");
    });
    std::printf("substation %.1f MB: parse, list %zu GOOSE publishers, import one: %.0f ms CPU (target 1500)\n",
                static_cast<double>(xml.size()) / 1e6, listed, t * 1e3);
    fs::remove(file);
}

/// A publisher of `signals` BOOLEAN signals: 30 GOOSE controls of 100 members.
kvx::scl::RuntimeExternalIed big_publisher(std::size_t signals) {
    kvx::scl::RuntimeExternalIed ied;
    ied.name = "BIGPUB";
    ied.ip = "10.0.0.99";
    kvx::scl::RuntimeLogicalDevice ld;
    ld.name = "LD0";
    for (std::size_t g = 0; g * 100 < signals; ++g) {
        kvx::scl::RuntimeGooseControl gc;
        gc.name = "gcb" + std::to_string(g + 1);
        gc.datSet = "DS" + std::to_string(g + 1);
        for (std::size_t m = 0; m < 100 && g * 100 + m < signals; ++m) {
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

void bench_page(int argc, char** argv) {
    QApplication qt(argc, argv);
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
    for (const char* f : {"gcb17", "ggio123", "Ind7", "BIGPUB"}) {
        for (const char* text : {f, ""}) {
            const double t0 = kvx::bench::cpu_seconds();
            page->filter_entry->setText(QString::fromLatin1(text));
            QApplication::processEvents();
            filter = std::max(filter, kvx::bench::cpu_seconds() - t0);
        }
    }
    std::printf("page over %zu external signals: opens in %.0f ms CPU (target 300), filters in %.1f ms at most (target 50)\n",
                rows, open * 1e3, filter * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    bench_substation_import(argc > 1 ? std::atof(argv[1]) : 60.0);
    bench_page(argc, argv);
    return 0;
}
