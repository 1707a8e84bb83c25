/*
 * Splits the help text into titled sections in one pass over its lines; the loader feeds it the
 * resource file.
 */
#include "help/help_sections.hpp"

#include <QFile>

#include "theme/icons.hpp"

namespace kvx::gui {

std::vector<HelpSection> parse_help_sections(const QString& text) {
    std::vector<HelpSection> sections;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Lines before the first title are dropped. The lines "@@ A", "x", an empty one and "@@ B"
        // give A with "x" and B with empty content.
        if (line.startsWith(QLatin1String("@@ "))) {
            sections.emplace_back(line.mid(3).trimmed(), QString());
        } else if (!sections.empty()) {
            QString& content = sections.back().second;
            if (!content.isEmpty()) content += QLatin1Char('\n');
            content += line;
        }
    }
    for (auto& section : sections) section.second = section.second.trimmed();
    return sections;
}

std::vector<HelpSection> load_help_sections() {
    QFile file(resource_file("help/sections.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Without this, files with CRLF line ends would keep a carriage return inside the content.
    return parse_help_sections(QString::fromUtf8(file.readAll()).remove(QLatin1Char('\r')));
}

}  // namespace kvx::gui
