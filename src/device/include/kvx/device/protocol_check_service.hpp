#pragma once
// Which of the device's protocols is active, from its file names and versions.
// Each protocol has an "enabled" and a "disabled" file name; switching a
// protocol off or on is a rename. Whether a protocol is available at all
// depends on the communication unit's firmware (the third byte of its version).
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kvx {

/// A small insertion-ordered map: the order of protocols matters everywhere.
template <class Value>
using OrderedMap = std::vector<std::pair<std::string, Value>>;

template <class Value>
const Value* find_in(const OrderedMap<Value>& map, const std::string& key) {
    for (const auto& [k, v] : map)
        if (k == key) return &v;
    return nullptr;
}

struct ProtocolRule {
    std::string title;
    std::vector<std::string> enabled_files;
    std::vector<std::string> disabled_files;
    std::vector<std::string> required_files;
    std::vector<std::pair<std::string, std::string>> disable_renames;
    std::vector<std::pair<std::string, std::string>> enable_renames;
};

struct ProtocolState {
    std::string title;
    bool supported = false;
    bool enabled = false;
    bool configured = false;
    std::optional<std::string> error;
    /// "not_supported", "bad_configuration", "both_enabled_and_disabled",
    /// "not_configured", "missing_required_files" or absent.
    std::optional<std::string> reason;
};

struct ProtocolDecision {
    std::vector<std::string> active_found;
    std::optional<std::string> keep_active;
    std::vector<std::string> to_disable;
    std::vector<std::string> errors;
    OrderedMap<ProtocolState> protocol_states;
    OrderedMap<ProtocolRule> protocol_rules;
};

/// One step of a protocol change: delete `name`, or rename it to `new_name`.
struct ChangeStep {
    bool is_delete = false;
    std::string name;
    std::string new_name;
    bool operator==(const ChangeStep&) const = default;
};

class ProtocolCheckService {
public:
    ProtocolCheckService(std::string hex_device_version, std::string hex_comm_unit,
                         const std::vector<std::string>& files,
                         std::set<std::string> bad_config_protocols = {},
                         std::map<std::string, std::set<std::string>> required_files_by_protocol = {});

    /// Third byte of the communication-unit version; fails with
    /// "Invalid communication unit version: {hex}".
    int get_cu_third_number() const;
    bool is_protocol_supported(const std::string& protocol_key) const;
    OrderedMap<ProtocolRule> make_protocol_rules() const;
    ProtocolState evaluate_protocol_state(const std::string& protocol_key, const ProtocolRule& rule) const;
    ProtocolDecision check() const;
    std::vector<ChangeStep> build_change_plan(const ProtocolDecision& decision,
                                              const std::string& selected_protocol) const;

    /// "{hex version without its last byte}00": the device's file-name prefix.
    static std::string version_prefix(const std::string& hex_device_version);

private:
    std::string hex_device_version_;
    std::string hex_comm_unit_;
    std::set<std::string> files_;
    std::set<std::string> bad_config_protocols_;
    std::map<std::string, std::set<std::string>> required_files_by_protocol_;
};

}  // namespace kvx
