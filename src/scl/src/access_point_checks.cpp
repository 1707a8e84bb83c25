#include <cstdint>
#include <optional>

#include "kvx/scl/access_point_manager.hpp"
#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl::access_point_checks {

namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool all_hex(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

/// Value of a digit string, saturated above `limit`.
std::uint64_t digits_value(std::string_view s, std::uint64_t limit) {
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
        if (!all_digits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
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

/// Compares two digit strings by value.
int compare_digits(std::string_view a, std::string_view b) {
    while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
    while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

ValidationResult bounded_number(std::string_view raw, const char* empty_msg, const char* not_digits_msg,
                                const char* range_msg, std::uint64_t max) {
    std::string v = trim_copy(raw);
    if (v.empty()) return ValidationResult::invalid(empty_msg);
    if (!all_digits(v)) return ValidationResult::invalid(not_digits_msg);
    if (digits_value(v, max) > max) return ValidationResult::invalid(range_msg);
    return ValidationResult::valid();
}

}  // namespace

ValidationResult validate_access_point_name(std::string_view value) {
    std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid("AccessPoint name не може бути порожнім");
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
    if (*mask == 0) return ValidationResult::invalid("Маска не може бути 0.0.0.0");
    if (!contiguous_mask(*mask)) return ValidationResult::invalid("Невірна subnet mask");
    return ValidationResult::valid();
}

ValidationResult validate_gateway(std::string_view ip, std::string_view mask, std::string_view gateway) {
    std::string g = trim_copy(gateway);
    if (g.empty()) return ValidationResult::valid();
    ValidationResult gr = validate_ipv4(g);
    if (!gr.ok) return gr;
    auto ip_value = parse_ipv4(trim_copy(ip));
    auto mask_value = parse_ipv4(trim_copy(mask));
    if (!ip_value || !mask_value || !contiguous_mask(*mask_value))
        return ValidationResult::warn("Не вдалося перевірити gateway без коректних IP/mask");
    if ((*parse_ipv4(g) & *mask_value) != (*ip_value & *mask_value))
        return ValidationResult::invalid("Gateway має бути в тій самій підмережі, що IP");
    return ValidationResult::valid();
}

ValidationResult validate_mac(std::string_view value) {
    std::string v = upper(trim_copy(value));
    if (v.empty()) return ValidationResult::valid();
    bool ok = v.size() == 17;
    for (std::size_t i = 0; ok && i < v.size(); ++i)
        ok = (i % 3 == 2) ? v[i] == '-' : all_hex(std::string_view(&v[i], 1));
    if (!ok) return ValidationResult::invalid("MAC Address: формат XX-XX-XX-XX-XX-XX, hex 0-9/A-F");
    return ValidationResult::valid();
}

ValidationResult validate_osi_ap_title(std::string_view value) {
    std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid("OSI AP Title обов'язковий");
    for (char c : v)
        if (!((c >= '0' && c <= '9') || c == ','))
            return ValidationResult::invalid("OSI AP Title: тільки цифри та коми");
    if (v.front() == ',' || v.back() == ',' || v.find(",,") != std::string::npos)
        return ValidationResult::invalid("OSI AP Title: некоректне розділення комами");
    return ValidationResult::valid();
}

ValidationResult validate_osi_ae_qualifier(std::string_view value) {
    std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid("OSI AE Qualifier обов'язковий");
    if (v.size() > 5 || !all_digits(v))
        return ValidationResult::invalid("OSI AE Qualifier: тільки цифри, максимум 5 символів");
    return ValidationResult::valid();
}

ValidationResult validate_osi_selector(std::string_view value, std::size_t max_len, std::string_view label) {
    std::string v = upper(trim_copy(value));
    std::string l(label);
    if (v.empty()) return ValidationResult::invalid(l + " обов'язковий");
    if (v.size() > max_len)
        return ValidationResult::invalid(l + ": максимум " + std::to_string(max_len) + " hex символів");
    if (!all_hex(v)) return ValidationResult::invalid(l + ": тільки hex 0-9/A-F");
    return ValidationResult::valid();
}

ValidationResult validate_appid(std::string_view value) {
    std::string v = upper(trim_copy(value));
    if (v.empty()) return ValidationResult::invalid("APPID обов'язковий");
    if (v.size() > 4) return ValidationResult::invalid("APPID: максимум 4 hex символи");
    if (!all_hex(v)) return ValidationResult::invalid("APPID: тільки hex 0-9/A-F");
    return ValidationResult::valid();
}

ValidationResult validate_vlan_priority(std::string_view value) {
    return bounded_number(value, "VLAN Priority обов'язковий", "VLAN Priority: число 0..7", "VLAN Priority: дозволено 0..7",
                          7);
}

ValidationResult validate_vlan_id(std::string_view value) {
    return bounded_number(value, "VLAN ID обов'язковий", "VLAN ID: число 0..4095", "VLAN ID: дозволено 0..4095", 4095);
}

ValidationResult validate_positive_int(std::string_view value, std::string_view label) {
    std::string v = trim_copy(value);
    std::string l(label);
    if (v.empty()) return ValidationResult::invalid(l + " обов'язковий");
    if (!all_digits(v)) return ValidationResult::invalid(l + ": тільки ціле число");
    return ValidationResult::valid();
}

ValidationResult validate_gse_times(std::string_view min_time, std::string_view max_time) {
    ValidationResult r = validate_positive_int(min_time, "Min time");
    if (!r.ok) return r;
    r = validate_positive_int(max_time, "Max time");
    if (!r.ok) return r;
    if (compare_digits(trim_copy(min_time), trim_copy(max_time)) > 0)
        return ValidationResult::invalid("Min time не може бути більше Max time");
    return ValidationResult::valid();
}

}  // namespace kvx::scl::access_point_checks
