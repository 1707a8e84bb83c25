#pragma once
// The page a section of the active plug-in opens: each protocol's views build
// their own; a section that has no view yet shows a labelled placeholder.
#include <string>

class QWidget;

namespace kvx {
class BaseProtocol;
}

namespace kvx::gui {

class MainFrame;

QWidget* open_section_view(MainFrame& app, kvx::BaseProtocol& protocol, const std::string& key,
                           QWidget* content_frame);

}  // namespace kvx::gui
