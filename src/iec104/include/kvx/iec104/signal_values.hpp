#pragma once
// The values of signal fields as the user types them into a signal table, and
// the order the tables sort them in.
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

/// What a field holds: addresses, types and groups are integers, the deadband
/// a decimal number, the rest text.
enum class SignalValueKind { integer, decimal, text };

SignalValueKind signal_value_kind(std::string_view field);

/// The text stored for what the user typed into `field`, or none when the
/// field's kind refuses it. The text is taken without surrounding blanks; an
/// empty text is always accepted. Integers (an optional minus sign and
/// digits) are stored as their decimal text ("007" -> "7", "-0" -> "0");
/// decimal numbers (optional sign, fraction and exponent) as the shortest text
/// that reads back as the same number, whole ones with ".0" ("2" -> "2.0",
/// ".5" -> "0.5", "0.00001" -> "1e-05"); a comma is no decimal point.
std::optional<std::string> typed_signal_value(std::string_view field, std::string_view typed);

/// The shortest round-trip text of a number, written as a decimal fraction
/// for exponents from -4 to 15 (with ".0" when whole) and in exponent form
/// otherwise ("1e-05", "1e+16").
std::string shortest_decimal_text(double value);

/// How a table compares two values of a column: numbers (integers and
/// decimals alike) by value, before every text; texts by their lower case.
/// True when `a` goes before `b`.
struct SignalSortKey {
    explicit SignalSortKey(std::string_view text);
    bool operator<(const SignalSortKey& other) const;

    bool is_number = false;
    double number = 0;
    std::string text;  // lower case, for texts
};

}  // namespace kvx
