/*
 * Opens the help in outside programs: an operation name is looked up in a fixed table, joined to
 * the program folder, checked on disk and passed to the desktop. The HTML help skips the table and
 * picks its page by language. Both ways end in open_file, which writes a failure to the log frame,
 * so callers get no result to test.
 */
#include "help/help_links.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <kvx/core/paths.hpp>
#include <kvx/core/translate.hpp>

#include <map>

#include "theme/icons.hpp"
#include "widgets/log_frame.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {
namespace {

// Keys are operation names, values are paths relative to the program folder. The map is sorted by
// key, which also sets the order of help_document_operations.
const std::map<std::string, std::string>& documents() {
    static const std::map<std::string, std::string> table = {
        {"open_iec104_pdf", "docs/iec104/VELT104.pdf"},
        {"open_iec61850_tics_pdf", "docs/iec61850/VELT_TICS_Ed2_FromTP2.0.5.pdf"},
        {"open_iec61850_pics_pdf", "docs/iec61850/VELT_Pics_Ed1Ed2Ed2p1_Excel_rev3p0.pdf"},
        {"open_iec61850_pixit_pdf", "docs/iec61850/VELT_PixitServerEd1Ed2_FromTP2.0.6.pdf"},
        {"open_iec61850_mics_f_pdf", "docs/iec61850/VELTF_MICS_Ed2_FromTP2.0.5.pdf"},
        {"open_iec61850_mics_s_pdf", "docs/iec61850/VELTS_MICS_Ed2_FromTP2.0.5.pdf"},
        {"open_iec61850_mics_t_pdf", "docs/iec61850/VELTT_MICS_Ed2_FromTP2.0.5.pdf"},
        {"open_iec61850_mics_u_pdf", "docs/iec61850/VELTU_MICS_Ed2_FromTP2.0.5.pdf"},
    };
    return table;
}

/// Hands `path` to the default handler, or says in the log that it is not installed.
void open_file(LogFrame& log, const QString& path) {
    // An unknown operation arrives here as an empty path, which is not a file either, so it ends
    // in this warning and never reaches the desktop.
    if (!QFileInfo(path).isFile()) {
        log.log_warn(qtr("Document is not installed") + QStringLiteral(": ") + path);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        log.log_error(qtr("Cannot open document") + QStringLiteral(": ") + path);
}

}  // namespace

std::filesystem::path help_document_path(const std::string& operation) {
    const auto it = documents().find(operation);
    return it == documents().end() ? std::filesystem::path() : kvx::get_app_dir() / it->second;
}

const std::vector<std::string>& help_document_operations() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& entry : documents()) out.push_back(entry.first);
        return out;
    }();
    return names;
}

void open_help_html(LogFrame& log) {
    // Only "EN" picks the English page; every other language code gets index.html.
    const bool english = kvx::current_language() == "EN";
    open_file(log, resource_file(english ? "html/index_en.html" : "html/index.html"));
}

void open_help_document(LogFrame& log, const std::string& operation) {
    open_file(log, QString::fromStdString(help_document_path(operation).string()));
}

}  // namespace kvx::gui
