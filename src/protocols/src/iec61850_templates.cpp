// The IEC 61850 plug-in's use of its template package: the templates offered
// for a new configuration and the template that belongs to a configuration.
#include <cctype>
#include <charconv>

#include "kvx/device/device_check_result.hpp"
#include "kvx/protocols/iec61850_protocol.hpp"

namespace kvx {
namespace {

// A manifest value as text; absent, null and non-text values give "".
std::string manifest_text(const TemplateItem& item, const char* key) {
    const auto it = item.find(key);
    // The type test comes before get, which throws on JSON that is not text.
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "2.0.1" -> {2, 0, 1}; a part that is not a whole number counts as 0, an
// empty version is the empty sequence (smaller than any other).
std::vector<long> version_sequence(std::string_view version) {
    // The result is compared as numbers from left to right, so "10.0" ranks above "9.5", which
    // plain text comparison would reverse.
    std::vector<long> out;
    if (version.empty()) return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = version.find('.', start);
        // When no dot is left, dot is npos and the part runs to the end. A trailing dot, as in
        // "2.", yields one more empty part, which counts as 0.
        const std::string_view part = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
        long value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The end pointer must reach the end of the part, so "1b" counts as 0 and not as 1.
        out.push_back(ec == std::errc() && end == part.data() + part.size() && !part.empty() ? value : 0);
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

// Brings hex versions and file names to one letter case before they are compared.
std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Both limits are inclusive, and an absent limit does not restrict. An unknown unit version is the
// empty sequence: it falls below any stated minimum but passes a maximum.
bool admits_comm_unit(const TemplateItem& item, std::string_view comm_unit) {
    const std::string low = manifest_text(item, "commUnitMinVersion");
    const std::string high = manifest_text(item, "commUnitMaxVersion");
    const auto unit = version_sequence(comm_unit);
    // A longer sequence ranks above its own prefix: unit "2.0.1" meets the minimum "2.0" but
    // exceeds the maximum "2.0".
    return (low.empty() || !(unit < version_sequence(low))) && (high.empty() || !(version_sequence(high) < unit));
}

}  // namespace

std::vector<TemplateItem> IEC61850Protocol::read_templates() const {
    // The package is opened on each call, so no list of templates is kept between calls.
    return TemplatePackageReader(package_path).get_valid_templates();
}

std::vector<TemplateItem> IEC61850Protocol::get_templates() { return read_templates(); }

void IEC61850Protocol::load_from_template(const TemplateItem& template_item) {
    load_from_bytes(TemplatePackageReader(package_path).read_template_xml(template_item));
}

// Shows one limit at most; with both present the minimum wins. A template without limits has an
// empty description.
std::string IEC61850Protocol::get_template_description(const TemplateItem& template_item) {
    if (auto low = manifest_text(template_item, "commUnitMinVersion"); !low.empty()) return "CU ≥ " + low;
    if (auto high = manifest_text(template_item, "commUnitMaxVersion"); !high.empty()) return "CU ≤ " + high;
    return {};
}

// Finds the template a configuration came from, by firmware version alone; communication unit
// limits play no part. The first match in package order is returned.
std::optional<TemplateItem> IEC61850Protocol::find_template_by_config_revision(std::string_view config_rev) const {
    const std::string wanted = first_three_version_parts(config_rev);
    for (auto& item : read_templates()) {
        std::string firmware = manifest_text(item, "fwDevice");
        // deviceVersion stands in when fwDevice is absent, empty or not text.
        if (firmware.empty()) firmware = manifest_text(item, "deviceVersion");
        if (first_three_version_parts(firmware) == wanted) return std::move(item);
    }
    return std::nullopt;
}

}  // namespace kvx

namespace kvx {

// Picks by the first six characters of the hex version, then by the communication unit. If no
// candidate admits the unit, the first one is still returned, so a result does not prove that the
// unit is within the limits.
std::optional<TemplateItem> IEC61850Protocol::find_template_by_device_version(
    const DeviceCheckResult& device_check_result) const {
    const std::string device = upper(device_check_result.hex_device_version().value_or(""));
    // A shorter version could not fill the six-character key, so it matches no template.
    if (device.size() < 6) return std::nullopt;
    std::vector<TemplateItem> candidates;
    for (auto& item : read_templates()) {
        std::string version = manifest_text(item, "deviceVersionHex");
        if (version.empty()) version = manifest_text(item, "deviceVersion");
        // Letter case is ignored: "a1b2c3d4" and "A1B2C3FF" share the key "A1B2C3". A template
        // version shorter than six characters cannot be equal to it.
        if (upper(version).substr(0, 6) == device.substr(0, 6)) candidates.push_back(std::move(item));
    }
    if (candidates.empty()) return std::nullopt;
    const std::string comm_unit = device_check_result.norm_comm_unit().value_or("");
    for (auto& item : candidates)
        if (admits_comm_unit(item, comm_unit)) return std::move(item);
    return std::move(candidates.front());
}

// An empty list can mean that no template was found; callers that must report this look up the
// template themselves.
std::vector<TemplateFileRecord> IEC61850Protocol::device_template_files(
    const DeviceCheckResult& device_check_result) const {
    const auto item = find_template_by_device_version(device_check_result);
    return item ? TemplatePackageReader(package_path).read_template_files(*item) : std::vector<TemplateFileRecord>{};
}

bool IEC61850Protocol::can_restore_default_configuration(const DeviceCheckResult& device_check_result) const {
    return find_template_by_device_version(device_check_result).has_value();
}

// Takes the names from the manifest without reading the files' contents. They are returned in
// upper case, and the set drops names that differ in case alone.
std::set<std::string> IEC61850Protocol::get_required_template_file_names(
    const DeviceCheckResult& device_check_result) {
    std::set<std::string> names;
    const auto item = find_template_by_device_version(device_check_result);
    if (!item) return names;
    // A manifest without a "files" array gives an empty set, and entries that are not objects or
    // lack a text name are skipped.
    if (const auto files = item->find("files"); files != item->end() && files->is_array())
        for (const auto& file : *files)
            if (auto name = file.is_object() ? manifest_text(file, "fileName") : std::string(); !name.empty())
                names.insert(upper(std::move(name)));
    return names;
}

// Starts from the required names and strikes out those the device lists. With no matching template
// nothing is required, so the result is empty as well.
std::set<std::string> IEC61850Protocol::get_missing_template_files(const DeviceCheckResult& device_check_result,
                                                                   const std::vector<std::string>& remote_files) {
    std::set<std::string> missing = get_required_template_file_names(device_check_result);
    // The required names are in upper case, so the device's names must be too: "relay.icd" strikes
    // out "RELAY.ICD". Extra files on the device have no effect.
    for (const auto& name : remote_files) missing.erase(upper(name));
    return missing;
}

std::vector<TemplateFileRecord> IEC61850Protocol::get_factory_restore_files(
    const DeviceCheckResult& device_check_result) {
    // The same list restore_factory_configuration uploads, obtained here without writing to the
    // device.
    return device_template_files(device_check_result);
}

}  // namespace kvx
