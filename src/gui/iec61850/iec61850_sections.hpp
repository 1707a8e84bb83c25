#pragma once
// The pages of the IEC 61850 plug-in's sections.
#include <string>

class QWidget;

namespace kvx {
class IEC61850Protocol;
}

namespace kvx::gui {

class MainFrame;

/// Builds the page of a section inside the content frame and answers it;
/// nullptr for a section that has no page yet.
QWidget* open_iec61850_section(MainFrame& app, kvx::IEC61850Protocol& protocol, const std::string& key, QWidget* content_frame);

}  // namespace kvx::gui
