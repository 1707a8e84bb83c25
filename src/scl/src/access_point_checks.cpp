/*
 * Checks the address fields of an access point as text and answers each with a ValidationResult:
 * accepted, refused with a message, or accepted with a warning. The checks keep no state and work
 * on trimmed copies, so the caller's text is never changed and surrounding blanks do not fail a
 * value. IPv4 addresses, masks and gateways all go through one parser that turns dotted text into
 * a 32-bit number, on which the mask and subnet tests are bit operations. The gateway check alone
 * compares several fields with each other.
 */
#include <cstdint>
#include <optional>

#include "kvx/scl/access_point_manager.hpp"
#include "kvx/scl/field_checks.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl::access_point_checks {

namespace {

/// Value of a digit string, saturated above `limit`.
std::uint64_t digits_value(std::string_view s, std::uint64_t limit) {
    // Stopping at the first excess keeps `v` from overflowing however long the text is: "300" with
    // limit 255 runs 3, 30, 300 and returns 256. The characters must already be known to be
    // digits.
    std::uint64_t v = 0;
    for (char c : s) {
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > limit) return limit + 1;
    }
    return v;
}

/// A dotted-decimal IPv4 address: four numbers 0..255 without leading zeros.
std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        auto dot = s.find('.', start);
        std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!is_decimal_digits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
        auto n = digits_value(part, 255);
        if (n > 255) return std::nullopt;
        value = (value << 8) | static_cast<std::uint32_t>(n);
        if (++parts > 4) return std::nullopt;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts != 4) return std::nullopt;
    return value;
}

bool contiguous_mask(std::uint32_t mask) {
    std::uint32_t inverted = ~mask;
    return ((inverted + 1) & inverted) == 0;
}

}  // namespace

ValidationResult validate_access_point_name(std::string_view value) {
    std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid("AccessPoint name не може бути порожнім");
    // Plain ASCII ranges, so the bytes of a Cyrillic letter or a blank inside the name are
    // refused.
    for (char c : v) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return ValidationResult::invalid("AccessPoint name: тільки літери, цифри та _");
    }
    return ValidationResult::valid();
}

ValidationResult validate_ipv4(std::string_view value, bool required) {
    std::string v = trim_copy(value);
    if (v.empty()) return required ? ValidationResult::invalid("IPv4 адреса обов'язкова") : ValidationResult::valid();
    if (!parse_ipv4(v)) return ValidationResult::invalid("Невірна IPv4 адреса");
    return ValidationResult::valid();
}

ValidationResult validate_subnet_mask(std::string_view value) {
    auto mask = parse_ipv4(trim_copy(value));
    if (!mask) return ValidationResult::invalid("Невірна subnet mask");
    // Needs its own test because contiguous_mask accepts zero.
    if (*mask == 0) return ValidationResult::invalid("Маска не може бути 0.0.0.0");
    if (!contiguous_mask(*mask)) return ValidationResult::invalid("Невірна subnet mask");
    return ValidationResult::valid();
}

ValidationResult validate_gateway(std::string_view ip, std::string_view mask, std::string_view gateway) {
    std::string g = trim_copy(gateway);
    // A gateway is optional.
    if (g.empty()) return ValidationResult::valid();
    ValidationResult gr = validate_ipv4(g);
    if (!gr.ok) return gr;
    auto ip_value = parse_ipv4(trim_copy(ip));
    auto mask_value = parse_ipv4(trim_copy(mask));
    // A bad IP or mask is only a warning here, so the gateway's result stays ok.
    if (!ip_value || !mask_value || !contiguous_mask(*mask_value))
        return ValidationResult::warn("Не вдалося перевірити gateway без коректних IP/mask");
    if ((*parse_ipv4(g) & *mask_value) != (*ip_value & *mask_value))
        return ValidationResult::invalid("Gateway має бути в тій самій підмережі, що IP");
    return ValidationResult::valid();
}

ValidationResult validate_osi_ap_title(std::string_view value) {
    std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid("OSI AP Title обов'язковий");
    for (char c : v)
        if (!((c >= '0' && c <= '9') || c == ','))
            return ValidationResult::invalid("OSI AP Title: тільки цифри та коми");
    // Each comma must stand between two numbers: "1,3,9999" passes, "1,,3" does not.
    if (v.front() == ',' || v.back() == ',' || v.find(",,") != std::string::npos)
        return ValidationResult::invalid("OSI AP Title: некоректне розділення комами");
    return ValidationResult::valid();
}

ValidationResult validate_osi_ae_qualifier(std::string_view value) {
    std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid("OSI AE Qualifier обов'язковий");
    // The length counts leading zeros: "00001" passes, "000001" does not.
    if (v.size() > 5 || !is_decimal_digits(v))
        return ValidationResult::invalid("OSI AE Qualifier: тільки цифри, максимум 5 символів");
    return ValidationResult::valid();
}

ValidationResult validate_osi_selector(std::string_view value, std::size_t max_len, std::string_view label) {
    std::string v = upper_ascii(trim_copy(value));
    std::string l(label);
    if (v.empty()) return ValidationResult::invalid(l + " обов'язковий");
    // `max_len` counts hex characters, not bytes.
    if (v.size() > max_len)
        return ValidationResult::invalid(l + ": максимум " + std::to_string(max_len) + " hex символів");
    if (!is_hex_digits(v)) return ValidationResult::invalid(l + ": тільки hex 0-9/A-F");
    return ValidationResult::valid();
}

}  // namespace kvx::scl::access_point_checks
