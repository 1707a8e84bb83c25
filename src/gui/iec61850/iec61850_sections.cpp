/*
 * Forwards a section's key, protocol and content frame unchanged to
 * Iec61850ViewController::open_section, which picks and builds the page.
 */
#include "iec61850/iec61850_sections.hpp"

#include "iec61850/iec61850_view_controller.hpp"

namespace kvx::gui {

QWidget* open_iec61850_section(MainFrame& app, kvx::IEC61850Protocol& protocol, const std::string& key,
                               QWidget* content_frame) {
    return Iec61850ViewController::open_section(app, protocol, key, content_frame);
}

}  // namespace kvx::gui
