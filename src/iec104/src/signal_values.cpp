/*
 * Turns text typed into a signal field into one normal form, and orders values for sorting.
 * typed_signal_value trims the text, asks signal_value_kind how the field is to be read, checks
 * the whole text against that form and rewrites it; no result means the text is refused, an empty
 * string means the field is blank. Decimals pass through a double and come back as the shortest
 * text that reads back the same. SignalSortKey uses the same decimal check to tell numbers from
 * words.
 */
#include "kvx/iec104/signal_values.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "kvx/core/config_file_rules.hpp"

namespace kvx {
namespace {

// The result is a view into the argument, which must outlive it. Blanks alone give an empty view.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// An optional minus sign and decimal digits.
bool is_integer_text(std::string_view s) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    return all_digits(s);
}

// An optional sign, digits with an optional point (digits on at least one
// side of it), an optional exponent.
bool is_decimal_text(std::string_view s) {
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    const auto e = s.find_first_of("eE");
    std::string_view mantissa = s.substr(0, e);
    if (e != std::string_view::npos) {
        std::string_view exponent = s.substr(e + 1);
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.remove_prefix(1);
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (!all_digits(exponent)) return false;
    }
    const auto dot = mantissa.find('.');
    if (dot == std::string_view::npos) return all_digits(mantissa);
    const std::string_view whole = mantissa.substr(0, dot), fraction = mantissa.substr(dot + 1);
    return (whole.empty() || all_digits(whole)) && (fraction.empty() || all_digits(fraction)) &&
           !(whole.empty() && fraction.empty());
}

// The integer's decimal text without leading zeros, of any length.
std::string integer_text(std::string_view s) {
    // Needs a non-empty text, which is_integer_text has already ensured. The work is done on
    // characters, so no length overflows: "-007" gives "-7", and "-0" falls into the zeros-only
    // case and gives "0".
    const bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    const auto first = s.find_first_not_of('0');
    if (first == std::string_view::npos) return "0";
    return (negative ? "-" : "") + std::string(s.substr(first));
}

double parse_double(std::string_view s) {
    // strtod reads a leading '+' and the forms allowed above; the text is copied
    // to end it.
    const std::string copy(s);
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

// Names are compared exactly, case included; a field not listed here is taken as text and is kept
// as typed apart from outer blanks.
SignalValueKind signal_value_kind(std::string_view field) {
    for (std::string_view f : {"kpAddr", "kpLen", "kpIndex", "nIOA", "tGI", "tSpon", "nGroup"})
        if (f == field) return SignalValueKind::integer;
    return field == "vDb" ? SignalValueKind::decimal : SignalValueKind::text;
}

// Takes the shortest scientific form apart into sign, digits and exponent, then sets the point
// anew. For -123.45 the form is "-1.2345e+02": sign "-", digits "12345", exponent 2, so three
// digits stand before the point.
std::string shortest_decimal_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);  // "-1.2345e+02": shortest digits that read back the same
    std::string sign;
    if (sci.front() == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto e = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits = sci.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);  // drop the point
    // Very small and very large values keep an exponent of at least two digits: 1e16 gives
    // "1e+16", while 1e15 is still written out in full.
    if (exponent < -4 || exponent >= 16) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + exp;
    }
    const int point = exponent + 1;  // digits before the point
    std::string whole, fraction;
    // No digit stands before the point: 0.00012 has digits "12" and exponent -4, so point is -3
    // and three zeros lead the fraction.
    if (point <= 0) {
        whole = "0";
        fraction = std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        // A whole number is filled up with zeros and keeps ".0": 1500 has digits "15" and point 4,
        // giving "1500.0".
        whole = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
        fraction = "0";
    } else {
        whole = digits.substr(0, static_cast<size_t>(point));
        fraction = digits.substr(static_cast<size_t>(point));
    }
    return sign + whole + "." + fraction;
}

std::optional<std::string> typed_signal_value(std::string_view field, std::string_view typed) {
    const std::string_view text = trimmed(typed);
    if (text.empty()) return std::string();
    switch (signal_value_kind(field)) {
        case SignalValueKind::integer:
            if (!is_integer_text(text)) return std::nullopt;
            return integer_text(text);
        case SignalValueKind::decimal: {
            if (!is_decimal_text(text)) return std::nullopt;
            const double value = parse_double(text);
            if (!std::isfinite(value)) return std::nullopt;  // beyond what a double holds
            return shortest_decimal_text(value);
        }
        case SignalValueKind::text:
            break;
    }
    return std::string(text);
}

SignalSortKey::SignalSortKey(std::string_view value) {
    const std::string_view t = trimmed(value);
    if (is_decimal_text(t)) {
        number = parse_double(t);
        // A number too large for a double, such as "1e999", reads as infinity and is sorted as
        // text instead.
        is_number = std::isfinite(number);
    }
    if (!is_number) text = utf8_to_lower(value);
}

bool SignalSortKey::operator<(const SignalSortKey& other) const {
    // Numbers come before texts. Only keys of the same kind are compared by content, which keeps
    // the order consistent for a sort over mixed values.
    if (is_number != other.is_number) return is_number;
    return is_number ? number < other.number : text < other.text;
}

}  // namespace kvx
