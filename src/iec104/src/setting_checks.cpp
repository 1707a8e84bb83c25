/*
 * Rates setting texts as normal, warning or error, one state per field key. check_settings joins
 * two passes: check_apci weighs the APCI values against each other, and check_ranges holds each
 * ruled field against its own minimum and maximum. Both read a text through digits_value, so an
 * unreadable number is an error in either. normalise_setting_key turns an attribute name into the
 * short lower-case key form that the APCI rules use.
 */
#include "kvx/iec104/setting_checks.hpp"

#include <optional>

#include "kvx/core/config_file_rules.hpp"
#include "kvx/iec104/iec104_tables.hpp"

namespace kvx {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A run of decimal digits (no sign) as its value; none for anything else or a
// value too large to mean a setting (more than 18 digits).
std::optional<long long> digits_value(std::string_view text) {
    text = trimmed(text);
    // Eighteen digits stay below the long long limit of about 9.2e18, and so does the 3 * w that
    // check_apci later forms from such a value.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Only ever worsens a state, so a later warning cannot hide an earlier error. This relies on the
// enum values rising with severity.
void raise(std::map<std::string, FieldState>& states, const std::string& key, FieldState state) {
    FieldState& current = states[key];
    if (static_cast<int>(state) > static_cast<int>(current)) current = state;
}

}  // namespace

std::string normalise_setting_key(std::string_view attribute) {
    // Case and outer blanks drop out before the lookup: " toutT1 " becomes "toutt1" and then "t1".
    // A name outside the table comes back in lower case.
    std::string key = utf8_to_lower(trimmed(attribute));
    static const std::map<std::string, std::string, std::less<>> apci = {
        {"toutt0", "t0"}, {"toutt1", "t1"}, {"toutt2", "t2"}, {"toutt3", "t3"}, {"park", "k"}, {"parw", "w"}};
    const auto it = apci.find(key);
    return it != apci.end() ? it->second : key;
}

std::map<std::string, FieldState> check_apci(const SettingTexts& texts) {
    std::map<std::string, FieldState> states;
    std::map<std::string, long long, std::less<>> v;
    bool all_valid = true;
    for (std::string_view key : APCI_RULE_KEYS) {
        const auto it = texts.find(key);
        // If one key is absent there are no APCI states at all, not even for the fields already
        // read.
        if (it == texts.end()) return {};
        const auto value = digits_value(it->second);
        states[std::string(key)] = value ? FieldState::normal : FieldState::error;
        if (value) v[std::string(key)] = *value;
        else all_valid = false;
    }
    // With one field unreadable the relations mean nothing yet.
    if (!all_valid) return states;
    for (const auto& [key, value] : v)
        if (value <= 0) raise(states, key, FieldState::error);
    const auto both = [&](const char* a, const char* b) {
        raise(states, a, FieldState::error);
        raise(states, b, FieldState::error);
    };
    if (v["t2"] >= v["t1"]) both("t2", "t1");
    if (v["t1"] >= v["t3"]) both("t1", "t3");
    if (v["w"] > v["k"]) both("w", "k");
    // Warns when w is over two thirds of k, multiplied out to avoid rounding: with k = 12, w = 8
    // compares 24 > 24 and passes, while w = 9 compares 27 > 24 and warns.
    if (3 * v["w"] > 2 * v["k"]) raise(states, "w", FieldState::warning);
    if (v["t0"] < v["t1"]) raise(states, "t0", FieldState::warning);
    if (v["t3"] < 2 * v["t1"]) raise(states, "t3", FieldState::warning);
    return states;
}

std::map<std::string, FieldState> check_ranges(const SettingTexts& texts) {
    std::map<std::string, FieldState> states;
    for (const auto& [key, rule] : FIELD_RULES()) {
        const auto it = texts.find(key);
        // An absent field gets no state, which differs from an empty text: that one fails
        // digits_value and becomes an error.
        if (it == texts.end()) continue;
        const auto value = digits_value(it->second);
        states[key] = value && *value >= rule.min && *value <= rule.max ? FieldState::normal : FieldState::error;
    }
    return states;
}

std::map<std::string, FieldState> check_settings(const SettingTexts& texts) {
    auto states = check_apci(texts);
    for (auto& [key, state] : check_ranges(texts)) states[key] = state;
    return states;
}

}  // namespace kvx
