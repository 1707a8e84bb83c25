// velt-kvx-cli device: check, switch, download, upload and reboot a device,
// under the same rules as the GUI's device operations. The FTP login comes
// from the same configuration as the GUI (see ftp_login.hpp).
#include <pthread.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stop_token>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli_host.hpp"
#include "cli_registry.hpp"
#include "kvx/core/paths.hpp"
#include "kvx/device/device_backup_service.hpp"
#include "kvx/device/device_check_result.hpp"
#include "kvx/device/device_ftp_client.hpp"
#include "kvx/device/device_inspection.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/device/reboot_monitor.hpp"
#include "kvx/protocols/iec61850_protocol.hpp"
#include "kvx/protocols/protocol_registry.hpp"

namespace kvx::cli {
namespace {

// Shared by the help branch of run_device and the registration at the end, so both show the same
// text.
const char* const USAGE =
    "device check    --ip ADDRESS [--format-damaged] [PORTS]\n"
    "device switch   --ip ADDRESS --to iec61850|iec104|dnp3 [--templates DIR] [PORTS]\n"
    "device download --ip ADDRESS --out FILE [--backup-dir DIR] [PORTS]\n"
    "device upload   FILE --ip ADDRESS [--backup-dir DIR] [--reboot|--no-reboot] [--wait] [--yes] [PORTS]\n"
    "device reboot   --ip ADDRESS [--wait] [PORTS]\n"
    "  PORTS: --ftp-port N (721) --modbus-port N (502) --protocol-ports A,B,C (102,2404,20000)\n"
    "         --timeout SECONDS (30, limit of each FTP reply and of a stalled transfer)\n"
    "  check: a damaged file system is reported; --format-damaged formats it (every file is lost).\n"
    "  upload: the device file is backed up first; after the upload the device is rebooted as the\n"
    "         setting upload_after_action says (reboot unless \"no_reboot\" or \"ask\") unless\n"
    "         --reboot or --no-reboot is given; --yes accepts the question about an old IEC 61850 file.\n"
    "  Backups go to bkp_dev/ beside the program, or in the per-user data folder\n"
    "  ($XDG_DATA_HOME/velt-kvx, else ~/.local/share/velt-kvx) when the program folder cannot be\n"
    "  written, unless --backup-dir is given.\n"
    "  Templates are read from templates/ beside the program, else from templates/ in the\n"
    "  working folder, unless --templates DIR is given.\n";

// The parsed command line. One structure serves all the commands, so an optional left empty means
// "not given", and the command that needs it makes the check itself: run_switch for `to`,
// run_download for `out`, run_upload for `file`.
struct DeviceArgs {
    std::string command;
    std::string ip;
    std::optional<std::string> to, out, file;
    std::optional<std::filesystem::path> backup_dir, templates_dir;
    bool wait = false, format_damaged = false, yes = false;
    // Three states: true for --reboot, false for --no-reboot, empty when neither was given and the
    // setting decides.
    std::optional<bool> reboot_after_upload;
    int ftp_port = DEVICE_FTP_PORT;
    int modbus_port = DEVICE_MODBUS_PORT;
    // The default list; --protocol-ports replaces it as a whole and does not add to it.
    std::vector<int> protocol_ports{WORK_PROTOCOL_PORTS.begin(), WORK_PROTOCOL_PORTS.end()};
    int timeout_seconds = 30;
};

int to_port(const std::string& option, const std::string& text);

// Accepts text only when stoi consumed all of it and the result is above zero. "30s" stops after
// two of three characters and is refused; text that is no number, or too large for an int, makes
// stoi throw and leaves `used` at 0.
int to_int(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    // The negative start value matters for empty text: stoi throws, `used` 0 equals the size 0,
    // and only value <= 0 still refuses it.
    int value = -1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
    }
    if (used != text.size() || value <= 0) throw UsageError(option + ": not a positive number: " + text);
    return value;
}

// Adds the upper limit to to_int, which already excludes zero and negative numbers: 65535 passes,
// 65536 does not.
int to_port(const std::string& option, const std::string& text) {
    const int port = to_int(option, text);
    if (port > 65535) throw UsageError(option + ": not a port number (1 to 65535): " + text);
    return port;
}

DeviceArgs parse_args(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("missing device command");
    DeviceArgs a;
    // Stored before the loop because a bare word is accepted only for "upload", and only once; a
    // second one ends as an unknown argument.
    a.command = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& opt = args[i];
        // Steps `i` onto the value, so the loop does not meet that word again as an option. `opt`
        // still refers to the option's own element, which keeps the error texts of to_port and
        // to_int right after the step.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(opt + " needs a value");
            return args[++i];
        };
        if (opt == "--ip") a.ip = value();
        else if (opt == "--to") a.to = value();
        else if (opt == "--out") a.out = value();
        else if (opt == "--backup-dir") a.backup_dir = std::filesystem::path(value());
        else if (opt == "--templates") a.templates_dir = std::filesystem::path(value());
        else if (opt == "--wait") a.wait = true;
        else if (opt == "--format-damaged") a.format_damaged = true;
        else if (opt == "--yes") a.yes = true;
        else if (opt == "--reboot") a.reboot_after_upload = true;
        else if (opt == "--no-reboot") a.reboot_after_upload = false;
        else if (opt == "--ftp-port") a.ftp_port = to_port(opt, value());
        else if (opt == "--modbus-port") a.modbus_port = to_port(opt, value());
        else if (opt == "--timeout") a.timeout_seconds = to_int(opt, value());
        else if (opt == "--protocol-ports") {
            // Cleared first so that "102,2404" leaves exactly two ports. An empty part, as in
            // "102,,2404", reaches to_port as empty text and is refused.
            a.protocol_ports.clear();
            std::stringstream list(value());
            for (std::string part; std::getline(list, part, ',');) a.protocol_ports.push_back(to_port(opt, part));
        } else if (opt.rfind("--", 0) != 0 && a.command == "upload" && !a.file) a.file = opt;
        else throw UsageError("unknown argument " + opt);
    }
    // Required whatever the command is, which is why run_device answers a help request before it
    // parses.
    if (a.ip.empty()) throw UsageError("--ip is required");
    return a;
}

/// The host the plug-ins talk to: the tool's host, whose questions are answered
/// "yes" only when --yes was given; a question answered "no" is kept to be
/// shown as the reason of the refusal.
class DeviceCliHost : public CliHost {
public:
    explicit DeviceCliHost(bool yes) : yes_(yes) {}
    bool ask_yes_no(std::string_view title, std::string_view text) override {
        // A later refusal overwrites an earlier one, so the text shown is that of the last
        // question answered "no".
        if (!yes_) refused_question = std::string(title) + ": " + std::string(text);
        return yes_;
    }
    // Empty as long as no question was refused; run_upload uses this to tell a refusal from a
    // validation failure when the plug-in returns false.
    std::optional<std::string> refused_question;

private:
    bool yes_;
};

std::filesystem::path backup_root(const DeviceArgs& a) { return a.backup_dir ? *a.backup_dir : DeviceBackupService::default_root(); }

/// Ctrl+C (or SIGTERM) stops the running device operation as the window's
/// Cancel button does: an upload under way is aborted and the device's file
/// put back. Ending the process mid-transfer instead would let the system end
/// the data connection normally, and the device would store half a file. A
/// second signal ends the tool at once. Set up before any network thread starts.
std::stop_token interruption() {
    // Static, so the clients made during one run share one stop state, and the detached thread can
    // use it after this call has returned.
    static std::stop_source source;
    static std::once_flag started;
    // A run can make more than one client, as an upload followed by a reboot does; later calls
    // skip the setup and only hand out another token of the same source.
    std::call_once(started, [] {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // Threads inherit the mask of the thread that creates them. With both signals blocked
        // everywhere they stay pending until sigwait takes them; a thread started earlier with
        // them unblocked could receive one and end the process by the default action.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        // Detached because it normally sits in sigwait until the process ends, and a join would
        // never return. The signal set is copied into it, as the local one is gone when call_once
        // returns.
        std::thread([signals] {
            int signal = 0;
            sigwait(&signals, &signal);
            std::cerr << "Stopping the device operation (once more to end at once)...\n" << std::flush;
            source.request_stop();
            sigwait(&signals, &signal);
            // The shell's convention for an end by signal: SIGINT, 2 on Linux, gives 130 and
            // SIGTERM, 15, gives 143. _Exit runs no destructors or exit handlers, so it does not
            // wait for the operation under way.
            std::_Exit(128 + signal);
        }).detach();
    });
    return source.get_token();
}

// Builds the client with its timeout, stop token and ports set before it is used. Because
// interruption() is called here, the signal mask is in place before the caller starts an operation
// through the client.
DeviceFtpClient make_client(const DeviceArgs& a) {
    FtpOptions options;
    options.timeout = std::chrono::seconds(a.timeout_seconds);
    DeviceFtpClient client(a.ip, a.ftp_port, FtpLogin::configured(), options);
    client.set_operation_control({interruption(), {}});
    client.set_modbus_port(a.modbus_port);
    client.set_work_protocol_ports(a.protocol_ports);
    return client;
}

/// Every device file an operation replaces is kept under bkp_dev first.
void back_up_replaced_files(DeviceFtpClient& client, const DeviceCheckResult& result, const DeviceArgs& a) {
    // The callback is stored in the client and runs later, when a file is about to be replaced. It
    // holds `result` by reference, so `result` must outlive the client's operations, while the
    // arguments are copied. The device version is read at the time of the call.
    client.set_replaced_file_backup([&result, a](const std::string& remote_path, const std::string& bytes) {
        // Only the last part of the remote path names the backup, so the device's folders are not
        // repeated under the backup root.
        const std::string name = std::filesystem::path(remote_path).filename().string();
        const auto paths =
            DeviceBackupService(backup_root(a)).save_download_files({{name, bytes}}, result.hex_device_version(), a.ip);
        for (const auto& path : paths) std::cout << "Backup saved: " << path.string() << "\n";
        // The caller gets the first saved path, or an empty path when the service saved nothing.
        return paths.empty() ? std::filesystem::path() : paths.front();
    });
}

/// The IEC 61850 template's files for the device's versions, as the status
/// dialog asks them; without a template the default rule applies.
RequiredFilesLookup template_required_files() {
    // Builds a result of its own from the versions passed in, because inspect() fills the caller's
    // result only after inspect_device, which receives this lookup, has returned. It captures
    // nothing and can therefore be kept or copied freely.
    return [](const DeviceVersionReply& versions) {
        std::map<std::string, std::set<std::string>> required;
        DeviceCheckResult result;
        result.set_hex_device_version(versions.hex_device_version);
        result.set_hex_comm_unit(versions.hex_comm_unit);
        CliHost host;
        // A failure here costs only the template's list: it is printed as a warning, the map stays
        // empty and the inspection goes on.
        try {
            auto plugin = ProtocolRegistry::create("iec61850", host);
            // The cast is unchecked and relies on the registry creating an IEC61850Protocol under
            // this key.
            auto names = static_cast<IEC61850Protocol&>(*plugin).get_required_template_file_names(result);
            if (!names.empty()) required["iec61850"] = std::move(names);
        } catch (const std::exception& e) {
            std::cerr << "warning: Cannot get IEC61850 template files: " << e.what() << "\n";
        }
        return required;
    };
}

// The order of the tests decides the word: a protocol with reason "bad_configuration" is shown as
// that even when `configured` is false, and `enabled` counts only once the other tests have
// passed.
std::string state_text(const ProtocolState& s) {
    if (!s.supported) return "not supported";
    if (s.reason == "bad_configuration") return "bad configuration";
    if (!s.configured) return "not configured";
    return s.enabled ? "active" : "not active";
}

// Writes null for a missing value, so a reader of the JSON can tell it from an empty string.
nlohmann::json optional_json(const std::optional<std::string>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

/// The device as the check sees it; fails when the FTP port is closed.
DeviceInspection inspect(DeviceFtpClient& client, DeviceCheckResult& result) {
    // Tested first, so a closed port gives this plain message instead of an error from the middle
    // of the inspection.
    if (!client.is_ftp_available()) throw std::runtime_error("Device " + client.get_ip_addr() + " is unavailable");
    DeviceInspection inspection = inspect_device(client, template_required_files());
    // Filled only after a successful inspection; when inspect_device throws, the caller's result
    // has no versions. The backups and the template choice depend on these fields, so inspect()
    // comes before both.
    result.set_hex_device_version(inspection.versions.hex_device_version);
    result.set_hex_comm_unit(inspection.versions.hex_comm_unit);
    result.ip_address = client.get_ip_addr();
    return inspection;
}

// Prints the inspection as JSON on standard output. A damaged file system takes another path: it
// is an error, or with --format-damaged it is formatted and the command ends without JSON.
int run_check(const DeviceArgs& a) {
    auto client = make_client(a);
    DeviceCheckResult result;
    // Optional because it is filled inside the try block and read after it; the handler either
    // throws or returns, so it holds a value below.
    std::optional<DeviceInspection> inspection;
    try {
        inspection.emplace(inspect(client, result));
    } catch (const DamagedFileSystemError& e) {
        // Without the option the error is thrown again with the advice added, before send_format
        // can be reached.
        if (!a.format_damaged)
            throw std::runtime_error(std::string(e.what()) +
                                     "\nNothing was changed. Formatting erases every file of the device: "
                                     "run again with --format-damaged to format it.");
        std::cerr << e.what() << "\nФайлова система пошкоджена. Запуск форматування\n";
        client.send_format();
        std::cout << "Device file system formatted. Restore a configuration with: device switch\n";
        return 0;
    }
    const DeviceInspection& d = *inspection;
    // The ordered type keeps the keys in the order they are added here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json out;
    out["ip"] = a.ip;
    out["files"] = d.files;
    out["device_version"] = {{"hex", d.versions.hex_device_version}, {"normalised", optional_json(result.norm_device_version())}};
    out["comm_unit_version"] = {{"hex", d.versions.hex_comm_unit}, {"normalised", optional_json(result.norm_comm_unit())}};
    out["ram"] = d.versions.ram;
    out["cid_bad_marker"] = d.cid_bad_name.has_value();
    nlohmann::ordered_json protocols = nlohmann::ordered_json::object();
    for (const auto& [key, s] : d.decision.protocol_states) {
        protocols[key] = {{"title", s.title},           {"state", state_text(s)},
                          {"supported", s.supported},   {"enabled", s.enabled},
                          {"configured", s.configured}, {"reason", optional_json(s.reason)},
                          {"error", optional_json(s.error)}};
    }
    out["protocols"] = protocols;
    out["active"] = d.decision.active_found;
    out["keep_active"] = optional_json(d.decision.keep_active);
    out["errors"] = d.decision.errors;
    std::cout << out.dump(2) << "\n";
    return 0;
}

/// When the only file an IEC 61850 device lacks is its template's ICD, that one
/// file is restored and the configured INIT.CID stays. True when it was so.
bool restore_missing_icd_only(BaseProtocol& plugin, DeviceFtpClient& client, const DeviceCheckResult& result,
                              const std::vector<std::string>& files) {
    // Null for a plug-in of another protocol; the false answer sends run_switch on to the full
    // default restore.
    auto* iec61850 = dynamic_cast<IEC61850Protocol*>(&plugin);
    if (!iec61850) return false;
    const auto missing = iec61850->get_missing_template_files(result, files);
    // With two or more files missing the ICD alone would not complete the set, and with none there
    // is nothing to restore; both cases are left to the caller.
    if (missing.size() != 1) return false;
    std::string name = *missing.begin();
    // Makes the suffix test ignore case, so "device.icd" matches too. toupper is undefined for
    // negative values, hence the step through unsigned char.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The length is tested first because size() - 4 would wrap round for a shorter name and
    // compare would throw.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ICD") != 0) return false;
    iec61850->restore_missing_icd_only(client, result);
    return true;
}

// Works in a fixed order: inspect, remove the bad-configuration marker, restore the chosen
// protocol from its template if it has no configuration, then carry out the deletes and renames
// that make it the active one.
int run_switch(const DeviceArgs& a) {
    if (!a.to) throw UsageError("--to is required");
    const std::string selected = *a.to;
    // Refused before a client is made, so a mistyped protocol never reaches the device. It also
    // makes the title lookup at the end sure to find its entry.
    if (!DEVICE_PROTOCOL_TITLES.count(selected)) throw UsageError("unknown protocol " + selected);
    auto client = make_client(a);
    DeviceCheckResult result;
    DeviceInspection d = inspect(client, result);
    if (d.cid_bad_name) {
        // As the status dialog does: the marker has been read, remove it. The
        // protocol counts as badly configured whether or not that worked.
        try {
            client.delete_file(*d.cid_bad_name);
            std::cout << "IEC 61850: bad configuration detected. Marker CID_BAD was deleted.\n";
        } catch (const std::exception& e) {
            std::cerr << "Cannot delete CID_BAD: " << describe_error(e) << "\n";
        }
    }
    // Set after the inspection, since the callback reads the device version from `result`, and
    // before the restore and the plan, which change files.
    back_up_replaced_files(client, result, a);
    const ProtocolState* state = find_in(d.decision.protocol_states, selected);
    if (!state || !state->supported) throw std::runtime_error("Selected protocol is not supported.");
    // Only these two reasons lead to a restore. A protocol with another reason, such as
    // "bad_configuration", goes straight to the plan with the files it has.
    if (!state->configured && (state->reason == "not_configured" || state->reason == "missing_required_files")) {
        CliHost host;
        host.address = a.ip;
        // Set before the plug-in is created and asked for its templates, so that it looks in the
        // given folder.
        if (a.templates_dir) set_templates_dir(*a.templates_dir);
        auto plugin = ProtocolRegistry::create(selected, host);
        try {
            if (!plugin->can_restore_default_configuration(result))
                throw std::runtime_error("Unable to restore configuration: templates are missing");
            // The smaller repair is tried first; only when it does not apply does the full
            // template restore replace the configuration.
            if (restore_missing_icd_only(*plugin, client, result, d.files)) {
                std::cout << "IEC61850: missing only ICD file, restoring ICD\n";
            } else {
                const TemplateItem item = plugin->restore_default_configuration(client, result);
                std::cout << "restored " << plugin->title() << " configuration from template "
                          << item.value("fileName", item.value("id", std::string("?"))) << "\n";
            }
        } catch (const std::exception& e) {
            throw std::runtime_error("Configuration restore is not possible: " + std::string(e.what()));
        }
    }
    // The plan comes from the decision and the file list as they were before a restore.
    const auto plan = d.service.build_change_plan(d.decision, selected);
    // Carried out one by one in the plan's order. Each line is printed after its step succeeded,
    // so if a step throws, the output shows how far the change got.
    for (const auto& step : plan) {
        if (step.is_delete) {
            client.delete_file(step.name);
            std::cout << "DELETE " << step.name << "\n";
        } else {
            client.rename(step.name, step.new_name);
            std::cout << "RENAME " << step.name << " -> " << step.new_name << "\n";
        }
    }
    std::cout << "Protocol changed to: " << DEVICE_PROTOCOL_TITLES.find(selected)->second << "\n";
    return 0;
}

/// A checked device with the plug-in of its single active protocol, which
/// reports to `host`; built in place, as the plug-in keeps a reference to it.
struct ActiveDevice {
    // Members are initialised in the order they are declared, not the order written here: the
    // client exists before inspect() uses it, and the host before the plug-in is created with it.
    explicit ActiveDevice(const DeviceArgs& a) : client(make_client(a)), host(a.yes) {
        const DeviceInspection d = inspect(client, result);
        host.address = a.ip;
        // Empty both when no protocol is active and when several are; active_found tells the two
        // apart for the message.
        if (!d.decision.keep_active)
            throw std::runtime_error(d.decision.active_found.empty()
                                         ? "Active protocol is not detected. Press <<Check>>."
                                         : "More than one protocol is enabled. Select which protocol should remain active.");
        const std::string& key = *d.decision.keep_active;
        result.current_protocol_id = key;
        // Dereferenced without a test: a key the inspection names as active must have an entry in
        // the title table.
        result.current_protocol_title = DEVICE_PROTOCOL_TITLES.find(key)->second;
        // Two gates with the same message: first a protocol with no plug-in class at all, then one
        // whose plug-in exists but declares no device transfer.
        if (!ProtocolRegistry::get_class(key))
            throw std::runtime_error(*result.current_protocol_title + " does not support download from device");
        plugin = ProtocolRegistry::create(key, host);
        if (!plugin->info().supports_device_io)
            throw std::runtime_error(plugin->title() + " does not support download from device");
    }
    // A copy's plug-in would still refer to the host of the original, so copying is ruled out.
    ActiveDevice(const ActiveDevice&) = delete;
    ActiveDevice& operator=(const ActiveDevice&) = delete;

    // Keep the plug-in last: members are destroyed in reverse order, so it goes while the host it
    // refers to still exists.
    DeviceFtpClient client;
    DeviceCheckResult result;
    DeviceCliHost host;
    std::unique_ptr<BaseProtocol> plugin;
};

/// Downloads the active protocol's file into `plugin` and backs up what arrived,
/// also when it could not be parsed.
void download_with_backup(BaseProtocol& plugin, DeviceFtpClient& client, const DeviceCheckResult& result,
                          const std::filesystem::path& backup_dir) {
    // Reads the plug-in's records at the time of the call, so after a failed download it saves
    // whatever had been received up to then.
    const auto backup = [&] {
        std::vector<BackupFileRecord> records;
        for (const auto& r : plugin.last_download_backup) records.push_back({r.file_name, r.data});
        for (const auto& path :
             DeviceBackupService(backup_dir).save_download_files(records, result.hex_device_version(), client.get_ip_addr()))
            std::cout << "Backup saved: " << path.string() << "\n";
    };
    // Emptied first, so that a download failing before it receives anything does not save an
    // earlier one's files again.
    plugin.last_download_backup.clear();
    try {
        plugin.download_from_device(client, result);
    } catch (...) {
        // The backup is written before the error goes on; the bare throw keeps the exception's
        // type for the caller.
        backup();
        throw;
    }
    backup();
}

// Fetches the file into the plug-in's own configuration and then has the plug-in write it to
// --out, so the saved file comes from the parsed data, while the backup keeps the received bytes.
int run_download(const DeviceArgs& a) {
    if (!a.out) throw UsageError("--out is required");
    ActiveDevice device(a);
    try {
        download_with_backup(*device.plugin, device.client, device.result, backup_root(a));
    } catch (const std::exception& e) {
        throw std::runtime_error("Failed to download configuration from device: " + describe_error(e));
    }
    if (!device.plugin->save_to_file(*a.out)) throw std::runtime_error("Configuration was not saved to " + *a.out);
    std::cout << "Data downloaded from device. Address: " << a.ip << "\nSaved: " << *a.out << "\n";
    return 0;
}

int run_reboot(const DeviceArgs& a);

// Each check that can refuse the file comes before upload_to_device: extension, loading,
// compatibility, and whether there is something to send. A refusal there leaves the device's file
// untouched.
int run_upload(const DeviceArgs& a) {
    if (!a.file) throw UsageError("the file to upload is required");
    ActiveDevice device(a);
    // Names for the members of `device`, not copies; `host` must be the same object the plug-in
    // reports to, or refused_question would stay empty below.
    auto& [client, result, host, plugin] = device;
    // Compared before loading, so a file of another protocol is never handed to this plug-in's
    // parser.
    if (ProtocolRegistry::detect_by_extension(*a.file) != plugin->protocol_id())
        throw std::runtime_error("Active device protocol does not match opened configuration (" + plugin->title() + ")");
    plugin->load_from_file(*a.file);
    // An IEC 61850 file without a configuration revision is an old one: the
    // plug-in asks about it during the upload instead.
    const auto* iec61850 = dynamic_cast<const IEC61850Protocol*>(plugin.get());
    // `data` is tested before it is used. When this is true the compatibility check below is
    // skipped, and the question answered through --yes takes its place.
    const bool old_iec61850 = iec61850 && iec61850->data && !iec61850->data->nameplate.has_config_revision();
    if (!old_iec61850 && !plugin->is_compatible_with_device(result)) {
        std::cerr << plugin->get_device_compatibility_error(result).value_or("") << "\n";
        throw std::runtime_error("Current configuration cannot be uploaded to device");
    }
    if (plugin->get_upload_options_state().upload == OptionState::disable)
        throw std::runtime_error("Nothing to upload: the " + plugin->title() +
                                 " configuration has no signals (the device keeps its file)");
    // An explicit option wins even when it is false: --no-reboot gives false although the setting
    // says "reboot". Without an option any setting other than "reboot" leaves the device running.
    const bool reboot = a.reboot_after_upload.value_or(host.settings().upload_after_action == "reboot");
    // The device's file is replaced only once its backup is written.
    back_up_replaced_files(client, result, a);
    // False covers two cases: a question answered "no", whose text the host has kept, and a failed
    // validation.
    if (!plugin->upload_to_device(client, result)) {
        if (host.refused_question)
            throw std::runtime_error(*host.refused_question + "\nUpload refused; run again with --yes to accept.");
        throw std::runtime_error("Configuration upload cancelled due to validation errors");
    }
    std::cout << "Data uploaded to device. Address: " << a.ip << "\n";
    // The reboot makes its own client from the same arguments, and its result becomes the exit
    // status; if it throws, the upload has already been done and reported.
    return reboot ? run_reboot(a) : 0;
}

// Serves both the "reboot" command and the end of an upload, so --wait means the same in both.
int run_reboot(const DeviceArgs& a) {
    auto client = make_client(a);
    try {
        // Contacts the device before the command is sent, so an unreachable one is reported as
        // such and the "REBOOTING" line is not printed.
        client.welcome();
    } catch (const std::exception& e) {
        throw std::runtime_error("Device " + a.ip + " is not available: " + describe_error(e));
    }
    client.send_reboot();
    std::cout << "REBOOTING " << a.ip << " !!!\n" << std::flush;
    // Without --wait, status 0 means only that the command was sent, not that the device came
    // back.
    if (!a.wait) return 0;
    // The callback only prints the progress it is given. Each line is flushed so that it appears
    // during the wait even when the output goes to a pipe.
    const auto outcome = wait_for_reboot(client, [](const RebootProgress& p) {
        std::cout << "Rebooting ... Communication unit: " << (p.ftp_up ? "STARTED" : "wait")
                  << ", Protocol: " << (p.protocol_up ? "STARTED" : "wait") << ", " << p.rounds_left
                  << " attempts remaining\n"
                  << std::flush;
    });
    // Only a completed reboot returns 0. With no default branch, a compiler can warn when a new
    // outcome is not handled; ftp_not_available leaves the switch for the throw below.
    switch (outcome) {
        case RebootOutcome::completed:
            std::cout << "Reboot completed. Active protocol port is available.\n";
            return 0;
        case RebootOutcome::protocol_not_ready:
            throw std::runtime_error("Communication unit is available, but protocol ports are not ready.");
        case RebootOutcome::ftp_not_available:
            break;
    }
    throw std::runtime_error("No connect. Communication unit is not available after reboot.");
}

int run_device(const std::vector<std::string>& args) {
    // Comes before parse_args, which would refuse "--help" alone for want of --ip.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        std::cout << USAGE;
        return 0;
    }
    const DeviceArgs a = parse_args(args);
    if (a.command == "check") return run_check(a);
    if (a.command == "switch") return run_switch(a);
    if (a.command == "download") return run_download(a);
    if (a.command == "upload") return run_upload(a);
    if (a.command == "reboot") return run_reboot(a);
    throw UsageError("unknown device command " + a.command);
}

// Ties the group name to run_device when static objects are built; the code above does not call
// run_device itself.
const CliGroupRegistration registration{{"device", USAGE, run_device}};

}  // namespace
}  // namespace kvx::cli
