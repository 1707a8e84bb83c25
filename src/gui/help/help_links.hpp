#pragma once
// The Help menu's documents: the HTML help in the default browser and the
// protocol documents (PDF files in "docs" of the program folder) in the default
// viewer. A document that is not installed is said so in the log, and nothing is opened.
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace kvx::gui {

class LogFrame;

/// The program-folder path of the document of a Help menu operation
/// ("open_iec104_pdf", "open_iec61850_tics_pdf", ...); empty for other operations.
std::filesystem::path help_document_path(const std::string& operation);
/// The Help menu operations that open a document.
const std::vector<std::string>& help_document_operations();

/// Opens the HTML help of the interface language ("html/index.html", in English
/// "html/index_en.html" of the resources).
void open_help_html(LogFrame& log);
/// Opens the document of `operation` with the platform's default handler.
void open_help_document(LogFrame& log, const std::string& operation);

}  // namespace kvx::gui
