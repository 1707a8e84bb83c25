/*
 * Checks the text of GOOSE settings and brings it into a uniform form. The checks on single fields
 * trim their input and answer with valid, invalid plus a message, or a warning. Numbers are
 * compared as digit strings, so a long input cannot overflow. validate_gse_setting chooses the
 * check for a key, while the order of MinTime and MaxTime needs both values and has its own
 * function. Validation does not hand back the cleaned text, so callers that store a value need
 * normalize_gse_setting as well.
 */
#include "kvx/scl/field_checks.hpp"

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

namespace {
// Plain range tests do not depend on the locale and also accept negative char values, as UTF-8
// bytes can be.
bool is_latin(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Characters, not bytes: UTF-8 continuation bytes are not counted.
std::size_t utf8_length(std::string_view v) {
    // The letter Ж is the two bytes D0 96: D0 is counted, 96 masks to 80 and is not, so the length
    // is 1.
    std::size_t n = 0;
    for (unsigned char c : v)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

/// Compares two digit strings by value, whatever their length.
int compare_digits(std::string_view a, std::string_view b) {
    while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
    while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
    // With leading zeros gone, the longer number is the larger one, and at equal length text order
    // is number order. "007" against "10" becomes one digit against two and gives -1. Both inputs
    // must be digits only.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

/// A whole number in 0..max; `name` starts the messages.
ValidationResult bounded_number(std::string_view raw, Presence presence, const std::string& name,
                                const std::string& range) {
    const std::string v = trim_copy(raw);
    if (v.empty())
        return presence == Presence::required ? ValidationResult::invalid(name + " обов'язковий")
                                              : ValidationResult::valid();
    // Signs and fractions fail here, so "-1" never reaches the comparison.
    if (!is_decimal_digits(v)) return ValidationResult::invalid(name + ": число " + range);
    // The limit is cut from the message text: in "0..4095" the dots are at index 1, so it starts
    // at index 3. The lower end is not read, so a range has to begin at 0.
    if (compare_digits(v, range.substr(range.find("..") + 2)) > 0)
        return ValidationResult::invalid(name + ": дозволено " + range);
    return ValidationResult::valid();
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
        if (!is_hex(c)) return false;
    return true;
}

std::string upper_ascii(std::string value) {
    for (char& c : value)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return value;
}

ValidationResult validate_control_name(std::string_view value, const std::string& label) {
    const std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid(label + " не може бути порожнім");
    // Tested before the pattern, so 32 Cyrillic letters, which are 64 bytes, pass here and fail on
    // the pattern instead.
    if (utf8_length(v) > 32) return ValidationResult::invalid(label + ": максимум 32 символи");
    bool pattern = is_latin(v[0]);
    for (std::size_t i = 1; pattern && i < v.size(); ++i)
        pattern = is_latin(v[i]) || is_digit(v[i]) || v[i] == '_';
    if (!pattern) return ValidationResult::invalid(label + ": перший символ літера, далі літери, цифри або _");
    return ValidationResult::valid();
}

ValidationResult validate_mac(std::string_view value, Presence presence, bool multicast_hint) {
    const std::string v = upper_ascii(trim_copy(value));
    if (v.empty())
        return presence == Presence::required ? ValidationResult::invalid("MAC Address обов'язковий")
                                              : ValidationResult::valid();
    // Six hex pairs and five dashes make 17 characters, with the dashes at indexes 2, 5, 8, 11 and
    // 14.
    bool format = v.size() == 17;
    for (std::size_t i = 0; format && i < v.size(); ++i) format = (i % 3 == 2) ? v[i] == '-' : is_hex(v[i]);
    if (!format) return ValidationResult::invalid("MAC Address: формат XX-XX-XX-XX-XX-XX, hex 0-9/A-F");
    // Another range only brings a warning. The text is in upper case by now, so "01-0c-cd-01-"
    // matches too.
    if (multicast_hint && !v.starts_with("01-0C-CD-01-"))
        return ValidationResult::warn("Для IEC 61850 GOOSE рекомендований multicast діапазон 01-0C-CD-01-xx-xx");
    return ValidationResult::valid();
}

// Always required, so it takes no Presence. One to four digits are accepted and nothing is padded.
ValidationResult validate_appid(std::string_view value) {
    const std::string v = upper_ascii(trim_copy(value));
    if (v.empty()) return ValidationResult::invalid("APPID обов'язковий");
    if (v.size() > 4) return ValidationResult::invalid("APPID: максимум 4 hex символи");
    if (!is_hex_digits(v)) return ValidationResult::invalid("APPID: тільки hex 0-9/A-F");
    return ValidationResult::valid();
}

ValidationResult validate_vlan_priority(std::string_view value, Presence presence) {
    return bounded_number(value, presence, "VLAN Priority", "0..7");
}

ValidationResult validate_vlan_id(std::string_view value, Presence presence) {
    return bounded_number(value, presence, "VLAN ID", "0..4095");
}

// Sets no upper limit; any run of digits will do.
ValidationResult validate_time_ms(std::string_view value, std::string_view label, Presence presence) {
    const std::string v = trim_copy(value);
    const std::string l(label);
    if (v.empty())
        return presence == Presence::required ? ValidationResult::invalid(l + " обов'язковий")
                                              : ValidationResult::valid();
    if (!is_decimal_digits(v)) return ValidationResult::invalid(l + ": ціле число >= 0");
    return ValidationResult::valid();
}

ValidationResult validate_min_max_time(std::string_view min_time, std::string_view max_time, Presence presence) {
    for (auto [value, label] : {std::pair{min_time, "MinTime"}, std::pair{max_time, "MaxTime"}})
        if (ValidationResult r = validate_time_ms(value, label, presence); !r.ok) return r;
    const std::string lo = trim_copy(min_time), hi = trim_copy(max_time);
    // Both texts are known to be digits or empty here, as compare_digits needs. If one is empty
    // there is nothing to compare; equal times are accepted, while "10" against "4" is refused.
    if (!lo.empty() && !hi.empty() && compare_digits(lo, hi) > 0)
        return ValidationResult::invalid("MinTime не може бути більше MaxTime");
    return ValidationResult::valid();
}

bool is_gse_setting_key(std::string_view key) {
    for (std::string_view k : GSE_SETTING_KEYS)
        if (k == key) return true;
    return false;
}

ValidationResult validate_gse_setting(std::string_view key, std::string_view value, const GseFieldRules& rules) {
    if (key == "MAC-Address") return validate_mac(value, rules.mac, true);
    if (key == "APPID") return validate_appid(value);
    if (key == "VLAN-PRIORITY") return validate_vlan_priority(value, rules.vlan);
    if (key == "VLAN-ID") return validate_vlan_id(value, rules.vlan);
    if (key == "MinTime" || key == "MaxTime") return validate_time_ms(value, key, rules.times);
    // A key without a rule counts as valid, so unknown keys have to be caught with
    // is_gse_setting_key.
    return ValidationResult::valid();
}

std::string normalize_gse_setting(std::string_view key, std::string_view value) {
    std::string v = trim_copy(value);
    // Only the two hex fields are changed to upper case; other values are just trimmed. Nothing is
    // validated here.
    return key == "MAC-Address" || key == "APPID" ? upper_ascii(std::move(v)) : v;
}

}  // namespace kvx::scl
