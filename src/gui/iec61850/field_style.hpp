#pragma once
// The entry style that shows a field check's result: normal for a valid value,
// warning for an accepted but not recommended one, error for an invalid one.
#include <kvx/scl/validation_result.hpp>

class QLineEdit;

namespace kvx::gui {

/// "Normal.TEntry", "Warning.TEntry" or "Error.TEntry".
const char* check_style_name(const kvx::scl::ValidationResult& result);

void show_check_result(QLineEdit* entry, const kvx::scl::ValidationResult& result);

}  // namespace kvx::gui
