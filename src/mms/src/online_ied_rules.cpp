#include "kvx/mms/online_ied_rules.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kvx::mms {

namespace {

std::string trim(const std::string& s) {
    auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

std::string ip_fallback_name(std::string ip) {
    std::replace(ip.begin(), ip.end(), '.', '_');
    return "IED_" + ip;
}

std::string before_ld(const std::string& name, const std::string& ip) {
    auto at = name.find("LD");
    return at == std::string::npos ? ip_fallback_name(ip) : name.substr(0, at);
}

std::string hex_upper(std::uint64_t value, int min_digits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", min_digits, static_cast<unsigned long long>(value));
    return buffer;
}

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string detect_ied_name(const std::vector<std::string>& ld_names, const std::string& ip) {
    if (ld_names.empty()) return ip_fallback_name(ip);
    if (ld_names.size() == 1) return before_ld(ld_names.front(), ip);
    std::string prefix = ld_names.front();
    for (const std::string& name : ld_names) {
        std::size_t n = 0;
        while (n < prefix.size() && n < name.size() && prefix[n] == name[n]) ++n;
        prefix.resize(n);
    }
    prefix = trim(prefix);
    if (!prefix.empty() && prefix != ld_names.front()) {
        while (!prefix.empty() && (prefix.back() == '_' || prefix.back() == '-' || prefix.back() == '.'))
            prefix.pop_back();
        return prefix;
    }
    return before_ld(ld_names.front(), ip);
}

std::string normalise_ld_name(const std::string& ld_name, const std::string& ied_name) {
    if (!ied_name.empty() && ld_name.starts_with(ied_name)) return ld_name.substr(ied_name.size());
    return ld_name;
}

std::string detect_ap_name(const std::vector<scl::RuntimeLogicalDevice>& lds) {
    for (const auto& ld : lds)
        if (!ld.gse_controls.empty()) return ld.name.empty() ? "MMS" : ld.name;
    for (const auto& ld : lds)
        if (!ld.name.empty()) return ld.name;
    return "MMS";
}

LnNameParts split_ln_name(const std::string& ln_name) {
    if (ln_name == "LLN0") return {"", "LLN0", ""};
    std::size_t digits = ln_name.size();
    while (digits > 0 && is_digit(ln_name[digits - 1])) --digits;
    std::size_t class_start = digits >= 4 ? digits - 4 : 0;
    return {ln_name.substr(0, class_start), ln_name.substr(class_start, digits - class_start), ln_name.substr(digits)};
}

std::string member_reference(const ObjectName& mms_name) {
    const std::string& item = mms_name.item;
    auto first = item.find('$');
    if (first == std::string::npos) return {};
    auto second = item.find('$', first + 1);
    std::string fc = item.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    std::string path = item.substr(0, first);
    if (second != std::string::npos) {
        std::string rest = item.substr(second + 1);
        std::replace(rest.begin(), rest.end(), '$', '.');
        path += "." + rest;
    }
    return mms_name.domain + "/" + path + "[" + fc + "]";
}

std::optional<scl::RuntimeDatasetEntry> parse_member_reference(const std::string& reference) {
    auto slash = reference.find('/');
    auto bracket = reference.rfind('[');
    if (slash == std::string::npos || bracket == std::string::npos || bracket < slash) return std::nullopt;
    std::string path = reference.substr(slash + 1, bracket - slash - 1);
    auto dot = path.find('.');
    if (dot == std::string::npos) return std::nullopt;
    scl::RuntimeDatasetEntry e;
    e.source_ld = reference.substr(0, slash);
    e.fc = reference.substr(bracket + 1);
    while (!e.fc.empty() && e.fc.back() == ']') e.fc.pop_back();
    std::string ln = path.substr(0, dot);
    std::string rest = path.substr(dot + 1);
    auto next = rest.find('.');
    e.doName = rest.substr(0, next);
    e.daName = next == std::string::npos ? std::string() : rest.substr(next + 1);
    if (e.daName.empty() && e.fc == "ST") e.daName = "stVal";
    LnNameParts parts = split_ln_name(ln);
    e.prefix = parts.prefix;
    e.lnClass = parts.lnClass;
    e.lnInst = parts.lnInst;
    e.bType = (e.fc == "ST" && (e.daName == "stVal" || e.daName == "general")) ? "BOOLEAN" : "";
    e.mms_ref = e.daName.empty() ? std::string() : e.source_ld + "/" + ln + "." + e.doName + "." + e.daName;
    e.raw = reference;
    return e;
}

std::string infer_btype(const std::string& name, const std::string& fc) {
    if (fc == "ST" && (name == "stVal" || name == "general")) return "BOOLEAN";
    if (name == "q") return "Quality";
    if (name == "t") return "Timestamp";
    return {};
}

std::string cdc_hint(const std::vector<scl::RuntimeDaChild>& children) {
    auto has = [&](const char* n) {
        return std::any_of(children.begin(), children.end(), [n](const scl::RuntimeDaChild& c) { return c.name == n; });
    };
    if (has("Oper") && has("stVal") && has("ctlModel")) return "SPC";
    if (has("q") && has("t") && has("stVal")) return "SPS";
    return {};
}

std::vector<std::string> data_directory_with_fc(const std::vector<std::string>& variable_names,
                                                const std::string& ln_name, const std::string& do_path) {
    std::string do_mms = do_path;
    std::replace(do_mms.begin(), do_mms.end(), '.', '$');
    std::vector<std::string> children;
    const std::string ln_prefix = ln_name + "$";
    for (const std::string& name : variable_names) {
        if (!name.starts_with(ln_prefix)) continue;
        auto fc_end = name.find('$', ln_prefix.size());
        if (fc_end == std::string::npos) continue;
        std::string_view rest = std::string_view(name).substr(fc_end + 1);
        if (!rest.starts_with(do_mms) || rest.size() <= do_mms.size() + 1 || rest[do_mms.size()] != '$') continue;
        std::string_view child = rest.substr(do_mms.size() + 1);
        if (child.find('$') != std::string_view::npos) continue;  // only direct attributes
        children.push_back(std::string(child) + "[" + name.substr(ln_prefix.size(), fc_end - ln_prefix.size()) + "]");
    }
    return children;
}

scl::RuntimeDaChild da_child_from_directory(const std::string& entry) {
    scl::RuntimeDaChild child;
    auto bracket = entry.rfind('[');
    if (bracket != std::string::npos && !entry.empty() && entry.back() == ']') {
        child.name = entry.substr(0, bracket);
        child.fc = entry.substr(bracket + 1);
        while (!child.fc.empty() && child.fc.back() == ']') child.fc.pop_back();
    } else {
        child.name = entry;
    }
    child.bType = infer_btype(child.name, child.fc);
    return child;
}

std::string mac_address_text(const std::string& octets) {
    std::string text;
    for (std::size_t i = 0; i < octets.size() && i < 6; ++i) {
        if (i) text += '-';
        text += hex_upper(static_cast<std::uint8_t>(octets[i]), 2);
    }
    return text;
}

std::string appid_text(std::uint64_t appid) { return hex_upper(appid, 4); }

std::string vlan_id_text(std::uint64_t vid) { return hex_upper(vid, 3); }

}  // namespace kvx::mms
