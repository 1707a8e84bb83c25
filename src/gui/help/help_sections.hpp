#pragma once
// The sections of the built-in help window: titles with their texts in the help
// markup, read from "help/sections.txt" of the resources. In that file a line
// "@@ Title" starts a section; the lines up to the next such line are its content.
#include <QString>

#include <utility>
#include <vector>

namespace kvx::gui {

using HelpSection = std::pair<QString, QString>;  ///< title, content

/// The sections of `text` in the order written.
std::vector<HelpSection> parse_help_sections(const QString& text);

/// The shipped sections; empty when the file is missing.
std::vector<HelpSection> load_help_sections();

}  // namespace kvx::gui
