#include "kvx/scl/field_checks.hpp"

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

namespace {
bool is_latin(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Characters, not bytes: UTF-8 continuation bytes are not counted.
std::size_t utf8_length(std::string_view v) {
    std::size_t n = 0;
    for (unsigned char c : v)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

bool is_decimal_digits(std::string_view value) {
    if (value.empty()) return false;
    for (char c : value)
        if (!is_digit(c)) return false;
    return true;
}

bool is_hex_digits(std::string_view value) {
    if (value.empty()) return false;
    for (char c : value)
        if (!is_digit(c) && !((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

ValidationResult validate_control_name(std::string_view value, const std::string& label) {
    const std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid(label + " не може бути порожнім");
    if (utf8_length(v) > 32) return ValidationResult::invalid(label + ": максимум 32 символи");
    bool pattern = is_latin(v[0]);
    for (std::size_t i = 1; pattern && i < v.size(); ++i)
        pattern = is_latin(v[i]) || is_digit(v[i]) || v[i] == '_';
    if (!pattern) return ValidationResult::invalid(label + ": перший символ літера, далі літери, цифри або _");
    return ValidationResult::valid();
}

}  // namespace kvx::scl
