#pragma once
// The pages of the IEC 104 plug-in's sections.
#include <string>

class QWidget;

namespace kvx {
class IEC104Protocol;
}

namespace kvx::gui {

class MainFrame;

/// Builds the page of a section inside the content frame and answers it;
/// nullptr for a section that has no page yet.
QWidget* open_iec104_section(MainFrame& app, kvx::IEC104Protocol& protocol, const std::string& key, QWidget* content_frame);

}  // namespace kvx::gui
