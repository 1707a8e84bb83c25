#pragma once
// Building blocks of the field checks of the datasets, report and GOOSE
// editors. Every check trims its input first.
#include <string>
#include <string_view>

#include "kvx/scl/validation_result.hpp"

namespace kvx::scl {

/// Non-empty and only the decimal digits 0-9.
bool is_decimal_digits(std::string_view value);
/// Non-empty and only 0-9, A-F, a-f.
bool is_hex_digits(std::string_view value);

/// A control block or dataset name: a Latin letter followed by up to 31
/// Latin letters, digits or "_". `label` starts every message ("DataSet name").
ValidationResult validate_control_name(std::string_view value, const std::string& label);

}  // namespace kvx::scl
