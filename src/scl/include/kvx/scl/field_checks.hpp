#pragma once
// Building blocks of the field checks of the datasets, report and GOOSE
// editors, and the one set of checks of a GOOSE address (GSE) that every
// editor of those addresses and the command line share. Every check trims its
// input first.
#include <string>
#include <string_view>

#include "kvx/scl/validation_result.hpp"

namespace kvx::scl {

/// Non-empty and only the decimal digits 0-9.
bool is_decimal_digits(std::string_view value);
/// Non-empty and only 0-9, A-F, a-f.
bool is_hex_digits(std::string_view value);
/// The value with a-z turned into A-Z (hex digits, MAC addresses).
std::string upper_ascii(std::string value);

/// A control block or dataset name: a Latin letter followed by up to 31
/// Latin letters, digits or "_". `label` starts every message ("DataSet name").
ValidationResult validate_control_name(std::string_view value, const std::string& label);

/// Whether an editor lets a field stay empty.
enum class Presence { optional, required };

/// Six pairs of hex digits joined by "-" (case does not matter). With
/// `multicast_hint` a valid address outside 01-0C-CD-01-xx-xx, the range
/// IEC 61850 reserves for GOOSE, is accepted with a warning.
ValidationResult validate_mac(std::string_view value, Presence presence, bool multicast_hint = false);
/// The Ethernet APPID of a GOOSE: 1 to 4 hex digits, always required.
ValidationResult validate_appid(std::string_view value);
/// 0..7.
ValidationResult validate_vlan_priority(std::string_view value, Presence presence);
/// 0..4095.
ValidationResult validate_vlan_id(std::string_view value, Presence presence);
/// A repetition time in ms: a whole number >= 0. `label` starts every message.
ValidationResult validate_time_ms(std::string_view value, std::string_view label, Presence presence);
/// MinTime and MaxTime each, then (both given) MinTime not above MaxTime.
ValidationResult validate_min_max_time(std::string_view min_time, std::string_view max_time, Presence presence);

/// The keys of a GOOSE address as editors show them: the Address P types,
/// then the two repetition times (children of the GSE).
inline constexpr std::string_view GSE_SETTING_KEYS[] = {"MAC-Address", "APPID", "VLAN-PRIORITY",
                                                        "VLAN-ID",     "MinTime", "MaxTime"};
bool is_gse_setting_key(std::string_view key);

/// Which fields of a GOOSE address an editor requires. The checks are the same
/// everywhere; only what may stay empty differs.
struct GseFieldRules {
    Presence mac;
    Presence vlan;   // VLAN-PRIORITY and VLAN-ID
    Presence times;  // MinTime and MaxTime
};
/// The GOOSE controls page (and the command line's goose.set): the MAC is
/// required, VLAN and times may stay empty.
inline constexpr GseFieldRules GOOSE_CONTROL_GSE_RULES{Presence::required, Presence::optional, Presence::optional};
/// The GSE form of the access points page: VLAN and times are required.
inline constexpr GseFieldRules ACCESS_POINT_GSE_RULES{Presence::optional, Presence::required, Presence::required};

/// The check of one GOOSE address field by its key (GSE_SETTING_KEYS); any
/// other key is valid. A MAC address gets the multicast hint.
ValidationResult validate_gse_setting(std::string_view key, std::string_view value, const GseFieldRules& rules);
/// The form a GOOSE address field is written in: trimmed, and the MAC and
/// APPID upper-cased as the SCL schema's patterns have them.
std::string normalize_gse_setting(std::string_view key, std::string_view value);

}  // namespace kvx::scl
