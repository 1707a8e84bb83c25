#include "kvx/device/protocol_check_service.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "kvx/core/constants.hpp"
#include "kvx/device/device_check_result.hpp"

namespace kvx {

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string join_sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}

std::vector<std::string> present(const std::vector<std::string>& names, const std::set<std::string>& files) {
    std::vector<std::string> out;
    for (const auto& n : names)
        if (files.count(n)) out.push_back(n);
    return out;
}

}  // namespace

ProtocolCheckService::ProtocolCheckService(std::string hex_device_version, std::string hex_comm_unit,
                                           const std::vector<std::string>& files,
                                           std::set<std::string> bad_config_protocols,
                                           std::map<std::string, std::set<std::string>> required_files_by_protocol)
    : hex_device_version_(upper(std::move(hex_device_version))),
      hex_comm_unit_(upper(std::move(hex_comm_unit))),
      bad_config_protocols_(std::move(bad_config_protocols)),
      required_files_by_protocol_(std::move(required_files_by_protocol)) {
    for (const auto& f : files) files_.insert(upper(f));
}

std::string ProtocolCheckService::version_prefix(const std::string& hex_device_version) {
    std::string v = upper(hex_device_version);
    return v.substr(0, v.size() >= 2 ? v.size() - 2 : 0) + "00";
}

int ProtocolCheckService::get_cu_third_number() const {
    const auto invalid = [&] { return std::runtime_error("Invalid communication unit version: " + hex_comm_unit_); };
    if (hex_comm_unit_.size() < 6) throw invalid();
    std::string piece = hex_comm_unit_.substr(4, 2);
    if (!std::isxdigit(static_cast<unsigned char>(piece[0])) || !std::isxdigit(static_cast<unsigned char>(piece[1])))
        throw invalid();
    return std::stoi(piece, nullptr, 16);
}

bool ProtocolCheckService::is_protocol_supported(const std::string& protocol_key) const {
    auto it = MIN_VER_CU_3_NUM.find(protocol_key);
    if (it == MIN_VER_CU_3_NUM.end()) return false;
    return get_cu_third_number() >= it->second;
}

OrderedMap<ProtocolRule> ProtocolCheckService::make_protocol_rules() const {
    const std::string prefix = version_prefix(hex_device_version_);
    std::vector<std::string> required_61850;
    if (auto it = required_files_by_protocol_.find("iec61850");
        it != required_files_by_protocol_.end() && !it->second.empty()) {
        for (const auto& n : it->second) required_61850.push_back(upper(n));
    } else {
        required_61850.push_back(prefix + ".DAT");
    }
    const auto title = [](const char* key) { return DEVICE_PROTOCOL_TITLES.find(key)->second; };
    return {
        {"iec61850",
         {title("iec61850"), {"INIT.CID"}, {"INIT.CI0"}, required_61850, {{"INIT.CID", "INIT.CI0"}},
          {{"INIT.CI0", "INIT.CID"}}}},
        {"iec104",
         {title("iec104"), {prefix + ".104"}, {prefix + ".100"}, {}, {{prefix + ".104", prefix + ".100"}},
          {{prefix + ".100", prefix + ".104"}}}},
        {"dnp3",
         {title("dnp3"), {prefix + ".DNP"}, {prefix + ".DN0"}, {}, {{prefix + ".DNP", prefix + ".DN0"}},
          {{prefix + ".DN0", prefix + ".DNP"}}}},
    };
}

ProtocolState ProtocolCheckService::evaluate_protocol_state(const std::string& protocol_key,
                                                            const ProtocolRule& rule) const {
    ProtocolState state;
    state.title = rule.title;
    if (!is_protocol_supported(protocol_key)) {
        state.reason = "not_supported";
        return state;
    }
    state.supported = true;
    if (bad_config_protocols_.count(protocol_key)) {
        state.enabled = true;
        state.reason = "bad_configuration";
        state.error = rule.title + ": bad configuration";
        return state;
    }
    const auto enabled = present(rule.enabled_files, files_);
    const auto disabled = present(rule.disabled_files, files_);
    if (!enabled.empty() && !disabled.empty()) {
        auto both = enabled;
        both.insert(both.end(), disabled.begin(), disabled.end());
        state.reason = "both_enabled_and_disabled";
        state.error = rule.title + ": both enabled and disabled files found: " + join_sorted(both);
        return state;
    }
    if (enabled.empty() && disabled.empty()) {
        state.reason = "not_configured";
        state.error = rule.title + ": protocol is not configured";
        return state;
    }
    std::vector<std::string> missing;
    for (const auto& name : rule.required_files)
        if (!files_.count(name)) missing.push_back(name);
    if (!missing.empty()) {
        if (enabled.empty()) {
            state.configured = true;  // only the disabled file: configured and switched off
            return state;
        }
        state.enabled = true;
        state.reason = "missing_required_files";
        state.error = rule.title + ": missing required files: " + join_sorted(missing);
        return state;
    }
    state.enabled = !enabled.empty();
    state.configured = true;
    return state;
}

ProtocolDecision ProtocolCheckService::check() const {
    ProtocolDecision decision;
    decision.protocol_rules = make_protocol_rules();
    for (const auto& [key, rule] : decision.protocol_rules) {
        ProtocolState state = evaluate_protocol_state(key, rule);
        if (state.error) decision.errors.push_back(*state.error);
        if (state.supported && state.enabled) decision.active_found.push_back(key);
        decision.protocol_states.emplace_back(key, std::move(state));
    }
    if (decision.active_found.size() == 1) decision.keep_active = decision.active_found.front();
    if (decision.active_found.empty()) decision.errors.emplace_back("No enabled protocol found. Restore the device.");
    return decision;
}

std::vector<ChangeStep> ProtocolCheckService::build_change_plan(const ProtocolDecision& decision,
                                                                const std::string& selected) const {
    std::vector<ChangeStep> plan;
    const ProtocolRule* selected_rule = find_in(decision.protocol_rules, selected);
    const ProtocolState* selected_state = find_in(decision.protocol_states, selected);
    if (selected.empty() || !selected_rule || !selected_state || !selected_state->supported) return plan;

    std::set<std::string> working = files_;
    for (const auto& [key, state] : decision.protocol_states) {
        if (state.reason != "both_enabled_and_disabled") continue;
        const ProtocolRule* rule = find_in(decision.protocol_rules, key);
        if (!rule) continue;
        for (const auto& name : key == selected ? rule->disabled_files : rule->enabled_files) {
            if (working.erase(name)) plan.push_back({true, name, {}});
        }
    }
    for (const auto& key : decision.active_found) {
        if (key == selected) continue;
        const ProtocolRule* rule = find_in(decision.protocol_rules, key);
        if (!rule) continue;
        for (const auto& [from, to] : rule->disable_renames) {
            if (working.erase(from)) {
                working.insert(to);
                plan.push_back({false, from, to});
            }
        }
    }
    const bool selected_enabled =
        std::any_of(selected_rule->enabled_files.begin(), selected_rule->enabled_files.end(),
                    [&](const std::string& n) { return working.count(n) > 0; });
    if (!selected_enabled) {
        for (const auto& [from, to] : selected_rule->enable_renames) {
            if (working.count(from)) plan.push_back({false, from, to});
        }
    }
    return plan;
}

}  // namespace kvx
