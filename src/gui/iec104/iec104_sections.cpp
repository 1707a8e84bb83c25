#include "iec104/iec104_sections.hpp"

namespace kvx::gui {

QWidget* open_iec104_section(MainFrame&, kvx::IEC104Protocol&, const std::string&, QWidget*) { return nullptr; }

}  // namespace kvx::gui
