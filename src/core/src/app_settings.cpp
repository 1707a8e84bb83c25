/*
 * Turns the settings record into JSON text and back, and takes over what was typed in the settings
 * dialog. Loading starts from a default record and overwrites one field at a time, and only with a
 * value of the expected type, so one bad entry costs only its own field. The window position is
 * checked against the monitors last, even when nothing could be read. Counts from the file and
 * from the dialog are clamped by the same rules. Loading turns a missing or broken file into
 * defaults, while a failed save throws to the caller.
 */
#include "kvx/core/app_settings.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "kvx/core/atomic_file.hpp"
#include "kvx/core/json_text.hpp"

namespace kvx {
namespace {

using Json = nlohmann::ordered_json;

// A missing key or a value of another type leaves `field` as it was, which during loading is the
// default.
void read_string(const Json& obj, const char* key, std::string& field) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_string()) field = it->get<std::string>();
}

void read_string_list(const Json& obj, const char* key, std::vector<std::string>& field) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array()) return;
    // Collected apart from `field`, so a foreign item halfway through leaves no half-read list
    // behind. An empty array is accepted and does replace the default.
    std::vector<std::string> items;
    for (const auto& item : *it) {
        if (!item.is_string()) return;  // a list with foreign items keeps the default
        items.push_back(item.get<std::string>());
    }
    field = std::move(items);
}

// Limits outside the range the settings dialog allows would make the lists
// behave oddly (a zero or negative length); they are brought into range.
void read_limit(const Json& obj, const char* key, int& field, const SettingsCountRule& rule) {
    auto it = obj.find(key);
    // Numbers with a fraction part, such as 5.0, and numbers in quotes are no integers here and
    // keep the default.
    if (it == obj.end() || !it->is_number_integer()) return;
    long long value;
    // Capped while still unsigned: 18446744073709551615 read as a signed value would become -1 and
    // end at the rule's minimum instead of its maximum.
    if (it->is_number_unsigned())  // may exceed the signed range
        value = static_cast<long long>(std::min<std::uint64_t>(it->get<std::uint64_t>(), rule.max));
    else
        value = it->get<long long>();
    field = static_cast<int>(std::clamp<long long>(value, rule.min, rule.max));
}

// Each port of the object that is a whole number within 1..65535; a missing or
// other value keeps the standard port.
void read_device_ports(const Json& obj, const char* key, DevicePorts& ports) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_object()) return;
    for (std::string_view name : DEVICE_PORT_NAMES) {
        auto value = it->find(std::string(name));
        if (value == it->end() || !value->is_number_integer()) continue;
        // The cap is one above the highest port on purpose: a huge number becomes 65536, which the
        // range check below refuses. Capped at 65535 it would pass as a valid port.
        const long long number = value->is_number_unsigned()  // may exceed the signed range
                                     ? static_cast<long long>(std::min<std::uint64_t>(value->get<std::uint64_t>(), MAX_TCP_PORT + 1ULL))
                                     : value->get<long long>();
        if (number >= MIN_TCP_PORT && number <= MAX_TCP_PORT) *ports.field(name) = static_cast<int>(number);
    }
}

// Drops entries from the end and keeps the first `limit`. The limit must not be negative, since
// the cast would make it huge and nothing would be cut; callers pass counts already clamped by a
// rule.
template <class List>
void cut_to(List& list, int limit) {
    if (list.size() > static_cast<size_t>(limit)) list.resize(static_cast<size_t>(limit));
}

}  // namespace

AppSettings AppSettings::load(const std::filesystem::path& file_path, const std::vector<MonitorRect>& monitors) {
    // Stays empty when the read fails. Empty text is no JSON, so from_json_text then takes its own
    // path to the defaults, position check included.
    std::string text;
    try {
        // The settings take a few KB; a file of megabytes is not ours.
        text = read_file_bytes(file_path, std::uintmax_t{1} << 20);
    } catch (const std::exception&) {
        // Missing, unreadable or far too large: the defaults stand; the next save
        // creates the file.
    }
    return from_json_text(text, monitors);
}

AppSettings AppSettings::from_json_text(std::string_view text, const std::vector<MonitorRect>& monitors) {
    AppSettings s;
    try {
        const Json obj = parse_json<Json>(text);
        // Valid JSON of another kind, such as an array, is passed over without an error and leaves
        // the defaults.
        if (obj.is_object()) {
            read_string(obj, "language", s.language);
            read_string(obj, "style", s.style);
            read_string(obj, "position", s.position);
            read_string(obj, "last_template_protocol_id", s.last_template_protocol_id);
            read_string_list(obj, "ip_address", s.ip_address);
            read_string_list(obj, "ip_address_external", s.ip_address_external);
            read_string_list(obj, "recent_config_files", s.recent_config_files);
            read_limit(obj, "recent_config_files_limit", s.recent_config_files_limit, RECENT_CONFIG_FILES_RULE);
            read_limit(obj, "recent_ip_addresses_limit", s.recent_ip_addresses_limit, RECENT_IP_ADDRESSES_RULE);
            read_limit(obj, "backup_device_days", s.backup_device_days, BACKUP_DEVICE_DAYS_RULE);
            read_limit(obj, "update_backup_limit", s.update_backup_limit, UPDATE_BACKUP_RULE);
            read_string(obj, "upload_after_action", s.upload_after_action);
            read_string(obj, "scl_schema_dir", s.scl_schema_dir);
            read_device_ports(obj, "device_ports", s.device_ports);
            // The device controller starts from the first address of the history.
            if (s.ip_address.empty()) s.ip_address = AppSettings{}.ip_address;
        }
    } catch (const std::exception&) {
        // Not JSON (empty, truncated, not UTF-8): the defaults stand; the next save repairs the file.
    }
    // Outside the try block, so that a default position is fitted to the monitors as well.
    s.correct_position_if_needed(monitors);
    return s;
}

// Keys appear in the file in the order of these assignments. The object is built anew, so keys of
// the old file that the record does not know are not carried over. A new field needs its line both
// here and in from_json_text, under the same key.
std::string AppSettings::to_json_text() const {
    Json obj;
    obj["language"] = language;
    obj["style"] = style;
    obj["position"] = position;
    obj["last_template_protocol_id"] = last_template_protocol_id;
    obj["ip_address"] = ip_address;
    obj["ip_address_external"] = ip_address_external;
    obj["recent_config_files"] = recent_config_files;
    obj["recent_config_files_limit"] = recent_config_files_limit;
    obj["recent_ip_addresses_limit"] = recent_ip_addresses_limit;
    obj["backup_device_days"] = backup_device_days;
    obj["update_backup_limit"] = update_backup_limit;
    obj["upload_after_action"] = upload_after_action;
    if (!scl_schema_dir.empty()) obj["scl_schema_dir"] = scl_schema_dir;
    // Once one port differs from the standard, all of them are written; with standard ports the
    // key is left out, and loading falls back to the same values.
    if (device_ports != DevicePorts{}) {
        DevicePorts ports = device_ports;
        // The new entry is null until the first port turns it into an object. Adding another key
        // to `obj` may move its entries, so `out` must not be used after that.
        Json& out = obj["device_ports"];
        for (std::string_view name : DEVICE_PORT_NAMES) out[std::string(name)] = *ports.field(name);
    }
    return json_text(obj, 4);
}

void AppSettings::save(const std::filesystem::path& file_path) const {
    write_file_atomic(file_path, to_json_text());
}

// Resets the address and file histories and the window position too. The file keeps its old
// content until the next save.
void AppSettings::restore_defaults() { *this = AppSettings{}; }

// Text that is no whole number gives the rule's fallback, not the count in force; a number out of
// range goes to the nearer end. With a range of 1 to 20, "50" gives 20.
int settings_count_from_text(std::string_view text, const SettingsCountRule& rule) {
    const auto value = parse_whole_number(text);
    if (!value) return rule.fallback;
    return static_cast<int>(std::clamp<long long>(*value, rule.min, rule.max));
}

void AppSettings::apply_dialog_input(const SettingsDialogInput& input) {
    recent_config_files_limit = settings_count_from_text(input.recent_config_files_limit, RECENT_CONFIG_FILES_RULE);
    recent_ip_addresses_limit = settings_count_from_text(input.recent_ip_addresses_limit, RECENT_IP_ADDRESSES_RULE);
    backup_device_days = settings_count_from_text(input.backup_device_days, BACKUP_DEVICE_DAYS_RULE);
    update_backup_limit = settings_count_from_text(input.update_backup_limit, UPDATE_BACKUP_RULE);
    // The lists are cut only after the new limits are set, so a lowered limit takes effect at
    // once. Both address lists share one limit.
    cut_to(recent_config_files, recent_config_files_limit);
    cut_to(ip_address, recent_ip_addresses_limit);
    cut_to(ip_address_external, recent_ip_addresses_limit);
    upload_after_action = input.upload_after_action;
    // The dialog's port texts are matched to the names by index, so both must keep the same order.
    // Unlike a count, a text that is no port leaves the current port unchanged.
    for (std::size_t i = 0; i < std::size(DEVICE_PORT_NAMES); ++i)
        if (const auto port = parse_tcp_port(input.device_ports[i])) *device_ports.field(DEVICE_PORT_NAMES[i]) = *port;
}

}  // namespace kvx
