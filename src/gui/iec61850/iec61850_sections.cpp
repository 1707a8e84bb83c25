#include "iec61850/iec61850_sections.hpp"

namespace kvx::gui {

QWidget* open_iec61850_section(MainFrame&, kvx::IEC61850Protocol&, const std::string&, QWidget*) { return nullptr; }

}  // namespace kvx::gui
