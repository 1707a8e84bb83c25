#include "iec61850/field_style.hpp"

#include <QLineEdit>

#include "theme/theme.hpp"
#include "widgets/field_reason.hpp"
#include "widgets/qtr.hpp"

namespace kvx::gui {

const char* check_style_name(const kvx::scl::ValidationResult& result) {
    if (!result.ok) return "Error.TEntry";
    return result.warning ? "Warning.TEntry" : "Normal.TEntry";
}

void show_check_result(QLineEdit* entry, const kvx::scl::ValidationResult& result) {
    if (!entry) return;
    set_style_name(entry, check_style_name(result));
    show_field_reason(entry, result.ok ? QString() : qtr(result.message));
}

}  // namespace kvx::gui
