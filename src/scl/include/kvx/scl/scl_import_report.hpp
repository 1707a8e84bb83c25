#pragma once
// Counters and messages of an IID settings import, for the log.
#include <string>
#include <vector>

namespace kvx::scl {

enum class ImportSeverity { info, warning, error };

/// "info", "warning" or "error".
const char* import_severity_name(ImportSeverity severity);

struct ImportMessage {
    ImportSeverity severity = ImportSeverity::info;
    std::string section;  // "IED", "DataSet", "ReportControl", "GSEControl", "Inputs"
    std::string text;
};

class SclImportReport {
public:
    bool ok = true;
    int imported_datasets = 0;
    int skipped_fcda = 0;
    int imported_reports = 0;
    int skipped_reports = 0;
    int imported_gse = 0;
    int skipped_gse = 0;
    int imported_inputs = 0;
    int skipped_extrefs = 0;
    std::vector<ImportMessage> messages;

    void info(const std::string& section, const std::string& text);
    void warning(const std::string& section, const std::string& text);
    /// Records an error; the report is no longer ok.
    void error(const std::string& section, const std::string& text);

    std::string summary() const;
};

}  // namespace kvx::scl
