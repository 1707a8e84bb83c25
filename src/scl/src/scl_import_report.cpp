/*
 * Gathers an import's messages in call order, each with severity and section, and renders its
 * counters, which are only read here, as one line.
 */
#include "kvx/scl/scl_import_report.hpp"

namespace kvx::scl {

const char* import_severity_name(ImportSeverity severity) {
    switch (severity) {
        case ImportSeverity::warning: return "warning";
        case ImportSeverity::error: return "error";
        // Leaves the switch for the shared return, so a value outside the enumerators also reads
        // "info".
        case ImportSeverity::info: break;
    }
    return "info";
}

void SclImportReport::info(const std::string& section, const std::string& text) {
    messages.push_back({ImportSeverity::info, section, text});
}

void SclImportReport::warning(const std::string& section, const std::string& text) {
    messages.push_back({ImportSeverity::warning, section, text});
}

void SclImportReport::error(const std::string& section, const std::string& text) {
    messages.push_back({ImportSeverity::error, section, text});
    // No method here sets this back, so one error marks the report failed whatever is added later.
    ok = false;
}

// Neither ok nor the messages enter the text: a failed import reads like a good one with equal
// counts.
std::string SclImportReport::summary() const {
    return "IID import completed: DataSets: " + std::to_string(imported_datasets) +
           ", skipped FCDA: " + std::to_string(skipped_fcda) +
           ", Reports: " + std::to_string(imported_reports) +
           ", skipped reports: " + std::to_string(skipped_reports) +
           ", GSE: " + std::to_string(imported_gse) +
           ", skipped GSE: " + std::to_string(skipped_gse) +
           ", Inputs: " + std::to_string(imported_inputs) +
           ", skipped ExtRef: " + std::to_string(skipped_extrefs);
}

}  // namespace kvx::scl
