/*
 * Works out a device's SCL-side names and types from the names and type specifications that its
 * MMS server reports. The functions keep no changing state between calls; the only lasting data
 * are the constant tables in standard_enumeration. Some functions depend on one another's text
 * formats: data_directory_with_fc writes "child[FC]" entries that da_child_from_directory takes
 * apart, and parse_member_reference reads the form that member_reference builds. Types are also
 * passed as text: infer_cdc compares bType strings with the spellings that basic_type_of returns,
 * so a renamed type must change in both. An empty string generally means that no rule matched.
 */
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

// Cuts at the first "LD", so "RELAY1LD0" gives "RELAY1". A name without "LD" says nothing about
// the device, and the name built from the IP address is used instead.
std::string before_ld(const std::string& name, const std::string& ip) {
    auto at = name.find("LD");
    return at == std::string::npos ? ip_fallback_name(ip) : name.substr(0, at);
}

// min_digits is a lower bound: shorter values get leading zeros, longer ones keep all their
// digits. A 64-bit value needs at most 16 digits, which fits the buffer for the small widths used
// here.
std::string hex_upper(std::uint64_t value, int min_digits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", min_digits, static_cast<unsigned long long>(value));
    return buffer;
}

// The cast is needed because std::isdigit is undefined for negative values, which a plain char
// above 127 can have.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Takes the longest common start of all logical device names, without trailing separators:
// "IED1_CTRL" and "IED1_PROT" share "IED1_", which gives "IED1". Where comparing names cannot
// help, before_ld decides from the first name, and with no names at all the IP address does.
std::string detect_ied_name(const std::vector<std::string>& ld_names, const std::string& ip) {
    if (ld_names.empty()) return ip_fallback_name(ip);
    // A single name is its own common prefix, so comparing would return it whole; the "LD" marker
    // is used instead.
    if (ld_names.size() == 1) return before_ld(ld_names.front(), ip);
    std::string prefix = ld_names.front();
    // The prefix can only shrink. The first round compares the first name with itself and changes
    // nothing; once the prefix is empty it stays so.
    for (const std::string& name : ld_names) {
        std::size_t n = 0;
        while (n < prefix.size() && n < name.size() && prefix[n] == name[n]) ++n;
        prefix.resize(n);
    }
    prefix = trim(prefix);
    // A prefix equal to the whole first name, as with "IED1" and "IED1PROT", does not show where
    // the device part ends, so that case and an empty prefix go on to before_ld.
    if (!prefix.empty() && prefix != ld_names.front()) {
        while (!prefix.empty() && (prefix.back() == '_' || prefix.back() == '-' || prefix.back() == '.'))
            prefix.pop_back();
        return prefix;
    }
    return before_ld(ld_names.front(), ip);
}

// Removes the IED name only at the start: "IED1PROT" with "IED1" gives "PROT". Equal names leave
// an empty string, for which detect_ap_name has its "MMS" default.
std::string normalise_ld_name(const std::string& ld_name, const std::string& ied_name) {
    if (!ied_name.empty() && ld_name.starts_with(ied_name)) return ld_name.substr(ied_name.size());
    return ld_name;
}

// Two passes, so a device with GSE controls wins over a named one that comes earlier in the list.
// If the first such device has no name, the answer is "MMS" at once and later names are not tried.
std::string detect_ap_name(const std::vector<scl::RuntimeLogicalDevice>& lds) {
    for (const auto& ld : lds)
        if (!ld.gse_controls.empty()) return ld.name.empty() ? "MMS" : ld.name;
    for (const auto& ld : lds)
        if (!ld.name.empty()) return ld.name;
    return "MMS";
}

// Reads from the end: trailing digits are the instance, the four characters before them the class,
// and the remainder the prefix. "Q0XCBR1" gives "Q0", "XCBR" and "1".
LnNameParts split_ln_name(const std::string& ln_name) {
    // LLN0 ends in a digit that belongs to its class; the general rule would split it into "LLN"
    // and "0".
    if (ln_name == "LLN0") return {"", "LLN0", ""};
    std::size_t digits = ln_name.size();
    while (digits > 0 && is_digit(ln_name[digits - 1])) --digits;
    // With fewer than four characters before the digits, all of them become the class and the
    // prefix stays empty; the test also keeps the unsigned subtraction from wrapping.
    std::size_t class_start = digits >= 4 ? digits - 4 : 0;
    return {ln_name.substr(0, class_start), ln_name.substr(class_start, digits - class_start), ln_name.substr(digits)};
}

// Moves the functional constraint from the middle of the MMS name to the end: item
// "LLN0$ST$Mod$stVal" in domain "IED1LD0" becomes "IED1LD0/LLN0.Mod.stVal[ST]". An item without
// '$' has no constraint and gives an empty string; "LLN0$ST" gives "IED1LD0/LLN0[ST]".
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

// Splits "IED1LD0/Q0XCBR1.Pos.stVal[ST]" into device "IED1LD0", node parts "Q0", "XCBR", "1",
// object "Pos", attribute "stVal" and constraint "ST". Without a slash, a bracket after it, or a
// dot between them there is no data object to name, and the result is nullopt.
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
    // Only the first dot separates object from attribute, so "A.phsA.cVal" gives object "A" and
    // attribute "phsA.cVal". Without a dot, substr takes the whole text.
    e.doName = rest.substr(0, next);
    e.daName = next == std::string::npos ? std::string() : rest.substr(next + 1);
    // A status reference to a whole object is narrowed to its stVal. This must come before bType
    // and mms_ref, which are both derived from daName.
    if (e.daName.empty() && e.fc == "ST") e.daName = "stVal";
    LnNameParts parts = split_ln_name(ln);
    e.prefix = parts.prefix;
    e.lnClass = parts.lnClass;
    e.lnInst = parts.lnInst;
    e.bType = (e.fc == "ST" && (e.daName == "stVal" || e.daName == "general")) ? "BOOLEAN" : "";
    // Stays empty when no attribute is known, as for a whole object under "MX"; raw still holds
    // the full reference.
    e.mms_ref = e.daName.empty() ? std::string() : e.source_ld + "/" + ln + "." + e.doName + "." + e.daName;
    e.raw = reference;
    return e;
}

// Uses just the name and constraint, for callers without a type specification. "q" and "t" match
// under any constraint, while "stVal" and "general" need "ST".
std::string infer_btype(const std::string& name, const std::string& fc) {
    if (fc == "ST" && (name == "stVal" || name == "general")) return "BOOLEAN";
    if (name == "q") return "Quality";
    if (name == "t") return "Timestamp";
    return {};
}

// The control test comes first because a controllable object usually has q, t and stVal too and
// would otherwise be reported as "SPS".
std::string cdc_hint(const std::vector<scl::RuntimeDaChild>& children) {
    auto has = [&](const char* n) {
        return std::any_of(children.begin(), children.end(), [n](const scl::RuntimeDaChild& c) { return c.name == n; });
    };
    if (has("Oper") && has("stVal") && has("ctlModel")) return "SPC";
    if (has("q") && has("t") && has("stVal")) return "SPS";
    return {};
}

std::string basic_type_of(const MmsTypeSpec& type, const std::string& name, const std::string& do_name) {
    // Only the magnitude counts: a visible string of size -64 and one of size 64 both become
    // "VisString64".
    const std::int32_t size = type.size < 0 ? -type.size : type.size;
    switch (type.kind) {
        case MmsDataKind::structure: return "Struct";
        case MmsDataKind::boolean: return "BOOLEAN";
        case MmsDataKind::integer:
            // Only integers of at most 8 bits are looked up as enumerations; a 32-bit stVal of
            // "Beh" remains "INT32".
            if (size <= 8 && standard_enumeration(name, do_name)) return "Enum";
            return size <= 8 ? "INT8" : size <= 16 ? "INT16" : size <= 32 ? "INT32" : "INT64";
        case MmsDataKind::unsigned_integer:
            return size <= 8 ? "INT8U" : size <= 16 ? "INT16U" : size <= 24 ? "INT24U" : "INT32U";
        case MmsDataKind::floating_point: return size > 32 ? "FLOAT64" : "FLOAT32";
        case MmsDataKind::bit_string:
            if (size == 13) return "Quality";
            // Three types share the two-bit size, so the attribute name has to decide; "Dbpos" is
            // the default.
            if (size == 2) return name == "Check" ? "Check" : name == "ctlVal" ? "Tcmd" : "Dbpos";
            if (size == 6) return "TrgOps";
            if (size == 10) return "OptFlds";
            return {};
        case MmsDataKind::utc_time: return "Timestamp";
        case MmsDataKind::binary_time: return "EntryTime";
        case MmsDataKind::visible_string:
            // Only these lengths keep a type of their own; any other, such as 100, becomes
            // "VisString255".
            if (size == 32 || size == 64 || size == 65 || size == 129) return "VisString" + std::to_string(size);
            return "VisString255";
        case MmsDataKind::mms_string: return "Unicode255";
        case MmsDataKind::octet_string: return size == 8 && name == "EntryID" ? "EntryID" : "Octet64";
        default: return {};
    }
}

// Returns a pointer to a constant table that lives until the program ends, so callers must not
// delete it; nullptr means no enumeration is known. The tables are built once, on the first call.
// do_name matters only for "stVal" and "ctlVal".
const scl::RuntimeAttributeType* standard_enumeration(const std::string& name, const std::string& do_name) {
    using Kind = scl::RuntimeAttributeType::Kind;
    auto values = [](std::string id, std::vector<std::pair<int, const char*>> list) {
        scl::RuntimeAttributeType t{Kind::enumeration, std::move(id), {}};
        for (const auto& [ord, text] : list) t.members.push_back({text, "", "", ord});
        return t;
    };
    static const scl::RuntimeAttributeType FAULT_DIRECTION =
        values("FaultDirectionKind", {{0, "unknown"}, {1, "forward"}, {2, "backward"}, {3, "both"}});
    static const scl::RuntimeAttributeType PHASE_FAULT_DIRECTION =
        values("PhaseFaultDirectionKind", {{0, "unknown"}, {1, "forward"}, {2, "backward"}});
    static const scl::RuntimeAttributeType CTL_MODEL =
        values("CtlModelKind", {{0, "status-only"}, {1, "direct-with-normal-security"}, {2, "sbo-with-normal-security"},
                                {3, "direct-with-enhanced-security"}, {4, "sbo-with-enhanced-security"}});
    static const scl::RuntimeAttributeType ORIGINATOR =
        values("OriginatorCategoryKind", {{0, "not-supported"}, {1, "bay-control"}, {2, "station-control"},
                                          {3, "remote-control"}, {4, "automatic-bay"}, {5, "automatic-station"},
                                          {6, "automatic-remote"}, {7, "maintenance"}, {8, "process"}});
    static const scl::RuntimeAttributeType SBO_CLASS = values("SboClassKind", {{0, "operate-once"}, {1, "operate-many"}});
    // This table and HEALTH start at 1, so the ordinal 0 has no text in them.
    static const scl::RuntimeAttributeType BEHAVIOUR =
        values("BehaviourModeKind", {{1, "on"}, {2, "blocked"}, {3, "test"}, {4, "test/blocked"}, {5, "off"}});
    static const scl::RuntimeAttributeType HEALTH = values("HealthKind", {{1, "Ok"}, {2, "Warning"}, {3, "Alarm"}});
    static const scl::RuntimeAttributeType RANGE =
        values("RangeKind", {{0, "normal"}, {1, "high"}, {2, "low"}, {3, "high-high"}, {4, "low-low"}});
    if (name == "dirGeneral") return &FAULT_DIRECTION;
    if (name == "dirPhsA" || name == "dirPhsB" || name == "dirPhsC" || name == "dirNeut") return &PHASE_FAULT_DIRECTION;
    if (name == "ctlModel") return &CTL_MODEL;
    if (name == "orCat") return &ORIGINATOR;
    if (name == "sboClass") return &SBO_CLASS;
    if (name == "range") return &RANGE;
    // These two names occur in many kinds of data object, so the object's name must settle the
    // meaning. For "Pos" the result is nullptr, and basic_type_of then falls back to a plain
    // integer type.
    if (name == "stVal" || name == "ctlVal") {
        if (do_name == "Beh" || do_name == "Mod") return &BEHAVIOUR;
        if (do_name == "Health") return &HEALTH;
    }
    return nullptr;
}

// Tests run from the most telling evidence to the weakest, and the first match wins, so their
// order is part of the rule. Phase or sequence sub-objects are checked before any attribute.
std::string infer_cdc(const std::vector<scl::RuntimeDaChild>& children, const std::vector<std::string>& sub_objects) {
    // The pointer separates a missing child (null) from one whose type is empty, and stays valid
    // as long as children is unchanged.
    auto type_of = [&](const char* n) -> const std::string* {
        for (const scl::RuntimeDaChild& c : children)
            if (c.name == n) return &c.bType;
        return nullptr;
    };
    auto has_sub = [&](const char* n) { return std::find(sub_objects.begin(), sub_objects.end(), n) != sub_objects.end(); };
    if (has_sub("phsA") && has_sub("phsB") && has_sub("phsC")) return "WYE";
    if (has_sub("phsAB") && has_sub("phsBC") && has_sub("phsCA")) return "DEL";
    if (has_sub("c1") && has_sub("c2") && has_sub("c3")) return "SEQ";
    const std::string* st_val = type_of("stVal");
    const bool control = type_of("Oper") || type_of("ctlModel");
    // An stVal of a type not listed here decides nothing, and the attribute tests below still get
    // their turn. The "INT" test covers unsigned types such as "INT8U" as well.
    if (st_val) {
        const std::string& t = *st_val;
        if (t == "BOOLEAN") return control ? "SPC" : "SPS";
        if (t == "Dbpos") return control ? "DPC" : "DPS";
        if (t == "Enum") return control ? "ENC" : "ENS";
        if (t.starts_with("INT")) return control ? "INC" : "INS";
    }
    if (type_of("valWTr")) return "BSC";
    // Must precede the "general" test: an object with both attributes is a directional "ACD", not
    // an "ACT".
    if (type_of("dirGeneral")) return "ACD";
    if (type_of("general")) return "ACT";
    if (type_of("mag")) return "MV";
    if (type_of("cVal")) return "CMV";
    if (type_of("actVal")) return "BCR";
    if (type_of("vendor")) return type_of("hwRev") || type_of("serNum") ? "DPL" : "LPL";
    if (type_of("setMag")) return "ASG";
    if (const std::string* set = type_of("setVal"))
        return *set == "BOOLEAN" ? "SPG" : *set == "Enum" ? "ENG" : set->starts_with("INT") ? "ING" : "";
    return {};
}

// Lists the direct attributes of one data object: for node "Q0XCBR1" and path "Pos", the variable
// "Q0XCBR1$ST$Pos$stVal" yields "stVal[ST]". Results keep the order of variable_names, and a child
// found under two constraints appears twice.
std::vector<std::string> data_directory_with_fc(const std::vector<std::string>& variable_names,
                                                const std::string& ln_name, const std::string& do_path) {
    std::string do_mms = do_path;
    std::replace(do_mms.begin(), do_mms.end(), '.', '$');
    std::vector<std::string> children;
    // The added '$' keeps node "XCBR1" from matching the variables of "XCBR10".
    const std::string ln_prefix = ln_name + "$";
    for (const std::string& name : variable_names) {
        if (!name.starts_with(ln_prefix)) continue;
        auto fc_end = name.find('$', ln_prefix.size());
        if (fc_end == std::string::npos) continue;
        std::string_view rest = std::string_view(name).substr(fc_end + 1);
        // The '$' after the path keeps "Pos" from matching "PosA". The size test must stand before
        // the index: it rejects the object's own entry, where that index would be past the end.
        if (!rest.starts_with(do_mms) || rest.size() <= do_mms.size() + 1 || rest[do_mms.size()] != '$') continue;
        std::string_view child = rest.substr(do_mms.size() + 1);
        if (child.find('$') != std::string_view::npos) continue;  // only direct attributes
        children.push_back(std::string(child) + "[" + name.substr(ln_prefix.size(), fc_end - ln_prefix.size()) + "]");
    }
    return children;
}

// Turns "stVal[ST]" into name "stVal" and constraint "ST". An entry without a closing bracket is
// taken whole as the name, its constraint stays empty, and infer_btype can then recognise only "q"
// and "t".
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
        // The cast to an unsigned byte prevents sign extension; a negative char would otherwise
        // print as sixteen digits instead of two.
        text += hex_upper(static_cast<std::uint8_t>(octets[i]), 2);
    }
    return text;
}

// Padded to four digits, so 3 becomes "0003".
std::string appid_text(std::uint64_t appid) { return hex_upper(appid, 4); }

// Padded to three digits, so 5 becomes "005".
std::string vlan_id_text(std::uint64_t vid) { return hex_upper(vid, 3); }

}  // namespace kvx::mms
