/*
 * Maps a field check's result to an entry style; a failed check shows as an error even if its
 * warning is set.
 */
#include "iec61850/field_style.hpp"

#include <QLineEdit>

#include "theme/theme.hpp"

namespace kvx::gui {

const char* check_style_name(const kvx::scl::ValidationResult& result) {
    if (!result.ok) return "Error.TEntry";
    return result.warning ? "Warning.TEntry" : "Normal.TEntry";
}

void show_check_result(QLineEdit* entry, const kvx::scl::ValidationResult& result) {
    if (entry) set_style_name(entry, check_style_name(result));
}

}  // namespace kvx::gui
