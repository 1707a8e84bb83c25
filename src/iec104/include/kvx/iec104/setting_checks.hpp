#pragma once
// Live checks of the ".104" settings as the user types them: the numeric
// ranges of FIELD_RULES and the relations between the IEC 60870-5-104 link
// parameters (timeouts t0..t3, window sizes k and w). A check never blocks an
// edit: it tells the settings view how to colour each field.
#include <array>
#include <map>
#include <string>
#include <string_view>

namespace kvx {

enum class FieldState { normal, warning, error };

/// The APCI parameters by their short names.
inline constexpr std::array<std::string_view, 6> APCI_RULE_KEYS = {"k", "w", "t0", "t1", "t2", "t3"};

/// The key a settings field is known by: the attribute name without
/// surrounding blanks, in lower case, the APCI names shortened ("toutT0" ->
/// "t0", "parK" -> "k"); "sizeOfTypeId" -> "sizeoftypeid".
std::string normalise_setting_key(std::string_view attribute);

/// The texts of the fields, by normalised key.
using SettingTexts = std::map<std::string, std::string, std::less<>>;

/// States of the six APCI fields, when all six are present (else none):
/// each text must be a run of decimal digits; then every value above 0,
/// t2 < t1 < t3 and w <= k are required (errors on both sides of a broken
/// relation), w <= 2/3 k, t0 >= t1 and t3 >= 2 t1 are recommended (warnings).
std::map<std::string, FieldState> check_apci(const SettingTexts& texts);

/// States of the fields that have a rule in FIELD_RULES: an empty text, one
/// that is not a run of digits or a value outside the range is an error.
std::map<std::string, FieldState> check_ranges(const SettingTexts& texts);

/// Both checks: the state of every field they cover. Texts are checked
/// without their surrounding blanks.
std::map<std::string, FieldState> check_settings(const SettingTexts& texts);

}  // namespace kvx
